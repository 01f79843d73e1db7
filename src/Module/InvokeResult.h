// Delivers a request's result to its completion: code 2 (with the given text) when the request's token was
// cancelled, else the given code; then drops the request's reference to the token. When the token's Cancel
// already delivered the cancellation through its own completion, nothing is called again.
//
// Threads: the thread the operation names for its completions.
#pragma once

#include <cstddef>

#include "Module/CancelToken.h"

void InvokeResult(const ResultCallback& completion, int code, const std::string& text, CancelTokenPtr& token);
void InvokeResult(const ResultCallback& completion, int code, const std::string& text, CancelTokenPtr&& token);
void InvokeResult(const ResultCallback& completion, int code, const std::string& text, std::nullptr_t = nullptr);

// The form whose completion also receives a result record; it takes no token.
template <class Record>
void InvokeResult(const std::function<void(int, std::string, Record*)>& completion, int code, const std::string& text,
                  Record* record) {
    if (completion) {
        completion(code, text, record);
    }
}
