// The handle of one login chain: cancelling it while the platform login or the IM signature runs stops the chain
// and reports (2, "") once; later steps cannot be cancelled. The chain reports through Finish exactly once.
//
// Threads: UI thread only (the chain, Cancel and the completion all run there).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Module/CancelToken.h"

class LoginCancelToken : public CancelToken {
public:
    // `onCancel` runs inside a successful Cancel, before the stored request is cancelled (the session's state).
    LoginCancelToken(ResultCallback completion, std::function<void()> onCancel);
    ~LoginCancelToken() override;

    void Cancel() override;
    bool IsCancelled() override { return cancelled_; }

    // Stores the handle of the running request; ignored once the chain has ended.
    void SetRequest(CancelTokenPtr request);
    void ClearRequest() { request_.reset(); }
    // Ends the chain: drops the request handle and calls the completion once with (code, text).
    void Finish(int code, const std::string& text);
    // Ends the chain without calling the completion.
    void End();
    bool Ended() const { return ended_; }

private:
    bool cancelled_ = false;
    bool ended_ = false;
    ResultCallback completion_;
    std::function<void()> onCancel_;
    CancelTokenPtr request_;
};
