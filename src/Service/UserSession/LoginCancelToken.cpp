// The login chain's handle.
#include "Service/UserSession/LoginCancelToken.h"

// The handle can end through Cancel, Finish or End, and ended_ makes whichever comes later do
// nothing. Cancel works only while a request is stored, so a step without one runs on.
LoginCancelToken::LoginCancelToken(ResultCallback completion, std::function<void()> onCancel)
    : completion_(std::move(completion)), onCancel_(std::move(onCancel)) {}

LoginCancelToken::~LoginCancelToken() = default;

void LoginCancelToken::Cancel() {
    if (request_ == nullptr || ended_) return;
    cancelled_ = true;
    if (onCancel_) onCancel_();
    // The request answers code 2 at once; the chain's step for it only logs.
    CancelTokenPtr request = std::move(request_);
    request->Cancel();
    Finish(2, std::string());
}

void LoginCancelToken::SetRequest(CancelTokenPtr request) {
    if (ended_) return;
    request_ = std::move(request);
}

void LoginCancelToken::Finish(int code, const std::string& text) {
    if (ended_) return;
    // Taken out first because End clears completion_. The chain has already ended when the
    // callback runs, so calling back into this handle has no effect.
    ResultCallback completion = std::move(completion_);
    End();
    if (completion && ClaimDelivery()) completion(code, text);
}

void LoginCancelToken::End() {
    ended_ = true;
    request_.reset();
    completion_ = nullptr;
    onCancel_ = nullptr;
}
