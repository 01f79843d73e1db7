// The cancel token answered by the HTTP service's JSON requests: it holds a copy of the request's internal
// completion, and cancelling calls it at once with code 2 and empty text (once; never after the result).
//
// Threads: any thread. The completion is given at construction.
#pragma once

#include "Module/CancelToken.h"

class PostCbToken : public CancelToken {
public:
    using Completion = std::function<void(int, const std::string&)>;

    PostCbToken() = default;
    explicit PostCbToken(Completion completion) : completion_(std::move(completion)) {}

    void Cancel() override;
    bool IsCancelled() override { return cancelled_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> cancelled_{false};
    Completion completion_;
};
