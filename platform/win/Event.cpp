// Events over a mutex and a clock-layer condition.
#include "Event.h"

namespace win {

Event::Event(bool manualReset, bool initialState) : manualReset_(manualReset), signalled_(initialState) {}

void Event::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    if (manualReset_)
        cond_.NotifyAll();
    else
        cond_.NotifyOne();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

uint32_t Event::Wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return signalled_; };
    if (timeoutMs == INFINITE) {
        cond_.Wait(lock, ready);
    } else if (!cond_.WaitFor(lock, timeoutMs, ready)) {
        return WAIT_TIMEOUT;
    }
    if (!manualReset_) signalled_ = false;
    return WAIT_OBJECT_0;
}

bool Event::IsSignalled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return signalled_;
}

}  // namespace win
