// The cancel token that holds a completion: cancelling sets the flag and, when a completion is held and the
// result was not delivered yet, calls it once with code 2 and empty text. Without a completion, cancelling only
// marks the request, so its result is delivered later as code 2.
//
// Threads: any thread. Set the completion before handing the token out.
#pragma once

#include "Module/CancelToken.h"

class CmdCbToken : public CancelToken {
public:
    CmdCbToken() = default;
    explicit CmdCbToken(ResultCallback completion) : completion_(std::move(completion)) {}

    void Cancel() override;
    bool IsCancelled() override { return cancelled_.load(std::memory_order_acquire); }

    void SetCompletion(ResultCallback completion) { completion_ = std::move(completion); }

private:
    std::atomic<bool> cancelled_{false};
    ResultCallback completion_;
};
