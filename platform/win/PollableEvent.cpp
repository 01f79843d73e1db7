// Manual-reset events with a pollable descriptor.
#include "win/PollableEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <vector>

namespace win {

PollableEvent::PollableEvent(bool initialState) : signalled_(initialState) {
    // The descriptor's counter mirrors signalled_: 1 makes it readable, 0 does not. If it cannot
    // be made, the event still works through mutex_ and cond_.
    fd_ = eventfd(initialState ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
}

PollableEvent::~PollableEvent() {
    if (fd_ >= 0) close(fd_);
}

void PollableEvent::Set() {
    std::vector<std::function<void()>> wakers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the change to signalled writes, so repeated calls leave the counter at 1 and the
        // single read in Reset clears it.
        if (!signalled_ && fd_ >= 0) {
            uint64_t one = 1;
            (void)!write(fd_, &one, sizeof(one));
        }
        signalled_ = true;
        // The wakers are copied here and run after the lock is released, so one may call back into
        // this event without deadlocking. One removed in between can still run from the copy. They
        // run on every Set, even if already signalled.
        for (auto& [id, waker] : wakers_) wakers.push_back(waker);
    }
    cond_.NotifyAll();
    for (auto& waker : wakers) waker();
}

void PollableEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (signalled_ && fd_ >= 0) {
        uint64_t value = 0;
        (void)!read(fd_, &value, sizeof(value));
    }
    signalled_ = false;
}

uint32_t PollableEvent::Wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return signalled_; };
    if (timeoutMs == INFINITE) {
        cond_.Wait(lock, ready);
        return WAIT_OBJECT_0;
    }
    return cond_.WaitFor(lock, timeoutMs, ready) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

bool PollableEvent::IsSignalled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return signalled_;
}

// Adding a waker to an event that is already signalled does not call it; it first runs at the next
// Set.
uint64_t PollableEvent::AddWaker(std::function<void()> waker) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t id = nextWaker_++;
    wakers_.emplace_back(id, std::move(waker));
    return id;
}

void PollableEvent::RemoveWaker(uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    wakers_.remove_if([id](const auto& entry) { return entry.first == id; });
}

}  // namespace win
