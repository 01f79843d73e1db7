// Counting semaphores whose timed waits run on the clock layer.
#include "win/Semaphore.h"

namespace win {

// Keeps a count under one mutex, with a condition for the threads that wait on it. Posting raises
// the count, and a wait takes one off under the same lock that saw it above zero, so two threads
// cannot take the same unit.
Semaphore::Semaphore(uint32_t initialCount) : count_(initialCount) {}

void Semaphore::Post(uint32_t count) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        count_ += count;
    }
    // Wakes every waiter, after the lock is released: with two counts posted and five threads
    // waiting, two leave and three find zero and wait again.
    cond_.NotifyAll();
}

bool Semaphore::WaitFor(uint64_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cond_.WaitFor(lock, timeoutMs, [this] { return count_ > 0; })) return false;
    --count_;
    return true;
}

void Semaphore::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.Wait(lock, [this] { return count_ > 0; });
    --count_;
}

bool Semaphore::TryWait() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0) return false;
    --count_;
    return true;
}

uint32_t Semaphore::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

}  // namespace win
