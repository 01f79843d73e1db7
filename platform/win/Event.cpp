// Events over a mutex and a clock-layer condition.
#include "Event.h"

#include <vector>

namespace win {

// Each event is a flag under its own mutex, and Wait sleeps on cond_ until that flag is set. A
// thread waiting on two events registers one shared Watcher with both; Set wakes the watchers as
// well as cond_, and a woken thread checks the flag again before it returns. The lock order is the
// watcher's mutex first, then mutex_, because WaitForEitherObject calls TryTake from inside its
// wait.
Event::Event(bool manualReset, bool initialState) : manualReset_(manualReset), signalled_(initialState) {}

void Event::Set() {
    // Copied under mutex_ and woken after its release: locking a watcher's mutex with mutex_ held
    // would reverse the order used by WaitForEitherObject and could deadlock.
    std::vector<std::shared_ptr<Watcher>> watchers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
        watchers = watchers_;
    }
    if (manualReset_)
        cond_.NotifyAll();
    else
        cond_.NotifyOne();
    for (const std::shared_ptr<Watcher>& watcher : watchers) {
        { std::lock_guard<std::mutex> lock(watcher->mutex); }  // a watcher checking the events is in its wait now
        watcher->cond.NotifyAll();
    }
}

void Event::AddWatcher(const std::shared_ptr<Watcher>& watcher) {
    std::lock_guard<std::mutex> lock(mutex_);
    watchers_.push_back(watcher);
}

void Event::RemoveWatcher(const std::shared_ptr<Watcher>& watcher) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(watchers_, watcher);
}

bool Event::TryTake() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!signalled_) return false;
    if (!manualReset_) signalled_ = false;
    return true;
}

uint32_t WaitForEitherObject(const EventHandle& first, const EventHandle& second, uint32_t timeoutMs) {
    auto watcher = std::make_shared<Event::Watcher>();
    // Registered before the first check, so a Set that falls between that check and the sleep
    // still finds the watcher.
    first->AddWatcher(watcher);
    second->AddWatcher(watcher);
    uint32_t result = WAIT_TIMEOUT;
    {
        std::unique_lock<std::mutex> lock(watcher->mutex);
        auto ready = [&] {
            if (first->TryTake()) {
                result = WAIT_OBJECT_0;
                return true;
            }
            if (second->TryTake()) {
                result = WAIT_OBJECT_0 + 1;
                return true;
            }
            return false;
        };
        if (timeoutMs == INFINITE)
            watcher->cond.Wait(lock, ready);
        else
            watcher->cond.WaitFor(lock, timeoutMs, ready);
    }
    first->RemoveWatcher(watcher);
    second->RemoveWatcher(watcher);
    return result;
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
    // Still under the lock, so no second waiter can see the signal before it is taken back.
    if (!manualReset_) signalled_ = false;
    return WAIT_OBJECT_0;
}

bool Event::IsSignalled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return signalled_;
}

}  // namespace win
