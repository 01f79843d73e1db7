// Result delivery with cancellation.
#include "Module/InvokeResult.h"

namespace {

// Three overloads lead to one rule: whoever claims the token's delivery first calls the
// completion.
constexpr int kCancelledCode = 2;

}  // namespace

void InvokeResult(const ResultCallback& completion, int code, const std::string& text, CancelTokenPtr& token) {
    if (token == nullptr) {
        // The literal nullptr selects the overload without a token, so this does not recurse.
        InvokeResult(completion, code, text, nullptr);
        return;
    }
    const bool cancelled = token->IsCancelled();
    const bool mine = token->ClaimDelivery();
    // The caller's pointer is already null when the completion runs, while this local keeps the
    // token alive until return.
    CancelTokenPtr dropped = std::move(token);  // the request's reference goes, whatever happens next
    if (completion && mine) {
        completion(cancelled ? kCancelledCode : code, text);
    }
}

void InvokeResult(const ResultCallback& completion, int code, const std::string& text, CancelTokenPtr&& token) {
    CancelTokenPtr held = std::move(token);
    InvokeResult(completion, code, text, held);
}

void InvokeResult(const ResultCallback& completion, int code, const std::string& text, std::nullptr_t) {
    if (completion) {
        completion(code, text);
    }
}
