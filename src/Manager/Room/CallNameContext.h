// The presenter's one running roll call or random call: which step it is in, whom it calls, the prepare check's
// context and the one-shot timer that gives the step up. Only one call runs at a time; a new one may start only from
// idle. Going to phase 4 asks the owner (through `reset`) to replace the context by a fresh one, which destroys this
// one: its timer is killed and the rolling window of its own check is closed.
//
// Threads: UI thread only (the timer fires there).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/WeakToken.h"

class ITimer;
class IWndManager;

class CallNameContext {
public:
    static constexpr int kIdle = -1;
    static constexpr int kReset = 4;
    // A rolling list waits for its own notice this long; every later step waits 30 s.
    static constexpr int kRollingLimitMs = 15000;
    static constexpr int kStepLimitMs = 30000;

    CallNameContext(ITimer* timer, IWndManager* windows, std::function<void()> reset);
    ~CallNameContext();
    CallNameContext(const CallNameContext&) = delete;
    CallNameContext& operator=(const CallNameContext&) = delete;

    // kReset: the owner replaces this context (do not touch it afterwards); true. The current phase: true, its timer
    // runs on. Otherwise, without `force`, only the next phase is allowed (false and nothing changes for any other);
    // the phase is stored, the old timer killed and, without `force`, a new one started (15 s for phase 1, else
    // 30 s) whose expiry resets the context.
    bool SetPhase(int phase, bool force = false);

    int phase = kIdle;
    uint64_t timerId = 0;
    std::string userId;
    std::string userName;
    std::string context;

private:
    void KillTimer();

    ITimer* timer_;
    IWndManager* windows_;
    std::function<void()> reset_;
    base::WeakToken alive_;  // last: the timer's tick checks it
};
