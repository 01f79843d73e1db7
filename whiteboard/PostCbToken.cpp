// Cancel flag and completion hand-off of one whiteboard HTTP request.
#include "PostCbToken.h"

namespace Http {

namespace {
const char kCancelText[] = "取消操作";
}

PostCbToken::PostCbToken(HttpDoneCallback cancelCompletion) : completion_(std::move(cancelCompletion)) {}

// The flag is set even when the token has no completion; answered_ then stays false, so
// TakeCompletion can still succeed on the request thread.
void PostCbToken::Cancel() {
    cancelled_.store(true, std::memory_order_release);
    if (completion_ && TakeCompletion()) completion_(2, kCancelText);
}

bool PostCbToken::IsCancelled() { return cancelled_.load(std::memory_order_acquire); }

// The exchange returns the old value, so the first caller reads false and wins.
bool PostCbToken::TakeCompletion() { return !answered_.exchange(true, std::memory_order_acq_rel); }

void PostCbToken::Complete(int code, const std::string& text) {
    if (IsCancelled()) return;
    // A Cancel landing after the check above is settled by this claim.
    if (completion_ && TakeCompletion()) completion_(code, text);
}

}  // namespace Http
