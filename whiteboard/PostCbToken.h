// The token of one whiteboard HTTP request: the cancelled flag and the one-shot hand-off of the request's completion
// between the cancelling thread and the request thread, so a completion runs at most once.
//
// Threads: any thread. The request thread holds one reference and releases it when it ends; a caller that keeps the
// token beyond the completion adds its own reference.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "HttpCancel.h"
#include "base/RefObj.h"

namespace Http {

using HttpDoneCallback = std::function<void(int code, std::string text)>;

class PostCbToken : public HttpCancel, public base::RefObj {
public:
    // `cancelCompletion` (JSON requests only) is answered with 2 and "取消操作" by Cancel, unless already answered.
    explicit PostCbToken(HttpDoneCallback cancelCompletion = {});

    void Cancel() override;
    bool IsCancelled() override;

    // Takes the right to complete: true for exactly one caller (the canceller or the request thread).
    bool TakeCompletion();
    // The request thread's end: calls the completion with (code, text) unless cancelled or already answered.
    void Complete(int code, const std::string& text);

private:
    const HttpDoneCallback completion_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> answered_{false};
};

}  // namespace Http
