// Counting semaphores: stands in for CreateSemaphore, ReleaseSemaphore and WaitForSingleObject on a semaphore (and for
// libobs's os_sem_t where a wait needs a time limit, which libobs 29 does not export). Timed waits run on the clock
// layer, so a manual clock drives their time-outs.
//
// Not provided: names, a maximum count, handle inheritance, waits on several objects.
//
// Threads: any thread; Post and the waits may run at once on different threads.
#pragma once

#include <cstdint>
#include <mutex>

#include "win/Clock.h"

namespace win {

class Semaphore {
public:
    explicit Semaphore(uint32_t initialCount = 0);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds `count` to the semaphore and wakes as many waiters.
    void Post(uint32_t count = 1);
    // Takes one count, waiting at most `timeoutMs` of the clock layer for one; false when the time ran out.
    bool WaitFor(uint64_t timeoutMs);
    // Takes one count, waiting without a limit.
    void Wait();
    // Takes one count when one is there; never waits.
    bool TryWait();
    uint32_t Count() const;

private:
    mutable std::mutex mutex_;
    TimedCondition cond_;
    uint32_t count_;
};

}  // namespace win
