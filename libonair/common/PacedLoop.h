// A thread that calls a function at a steady rate on the clock layer: the k-th call is due at start + k x period,
// where the period is a fraction of milliseconds, so rates like 30 fps or 480 frames at 48 kHz keep step over long
// runs; a late thread catches up. A manual clock steps it. The synthetic capture kinds send through it.
//
// Threads: made and destroyed on one thread; the function runs on the loop's own thread. Destruction stops the loop
// and joins it (the function is not called again afterwards).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "win/Clock.h"

namespace obs_func {

class PacedLoop {
public:
    // Calls `tick` every `periodMsNum` / `periodMsDen` milliseconds; a zero period never calls it.
    PacedLoop(uint64_t periodMsNum, uint64_t periodMsDen, std::function<void()> tick);
    ~PacedLoop();
    PacedLoop(const PacedLoop&) = delete;
    PacedLoop& operator=(const PacedLoop&) = delete;

private:
    void Run();

    const uint64_t num_;
    const uint64_t den_;
    const std::function<void()> tick_;
    std::mutex mutex_;
    win::TimedCondition wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace obs_func
