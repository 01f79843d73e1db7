/*
 * Steps one call through its phases, giving each unforced step a single timer whose expiry takes
 * the same reset path as an explicit kReset.
 */
#include "Manager/Room/CallNameContext.h"

#include <utility>

#include "Manager/IWndManager.h"
#include "Service/Timer/ITimer.h"
#include "UI/RandCallWnd.h"

CallNameContext::CallNameContext(ITimer* timer, IWndManager* windows, std::function<void()> reset)
    : timer_(timer), windows_(windows), reset_(std::move(reset)) {}

CallNameContext::~CallNameContext() {
    KillTimer();
    if (!windows_) return;
    const WndEntry* entry = windows_->FindWnd(IWndManager::KeyOf<RandCallWnd>());
    auto* rolling = entry ? dynamic_cast<RandCallWnd*>(entry->wnd) : nullptr;
    if (rolling && rolling->GetContext() == context) rolling->Close();
}

bool CallNameContext::SetPhase(int next, bool force) {
    if (next == kReset) {
        // The owner destroys this context: keep the callback on the stack.
        const std::function<void()> reset = reset_;
        if (reset) reset();
        return true;
    }
    if (next == phase) return true;
    // From idle (-1) only 0 passes; from 1, 2 passes but 3 is refused.
    if (!force && next != phase + 1) return false;
    phase = next;
    KillTimer();
    if (force || !timer_) return true;
    timerId =
        timer_->SetOnceTimer(next == 1 ? kRollingLimitMs : kStepLimitMs, [this, alive = alive_.Token()](uint64_t id) {
            // The token is tested first because timerId belongs to a context that may be gone; a
            // differing id means a later phase replaced this timer.
            if (!alive.IsValid() || timerId != id) return;
            // Cleared before the reset, so the destructor's KillTimer skips the timer that has
            // just fired.
            timerId = 0;
            SetPhase(kReset);
        });
    return true;
}

void CallNameContext::KillTimer() {
    if (timerId != 0 && timer_) timer_->KillTimer(timerId);
    timerId = 0;
}
