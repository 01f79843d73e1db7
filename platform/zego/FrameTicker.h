// A worker that calls a function at a steady rate on the clock layer (win/Clock.h): the pace of the screen
// capture and the quality reports. With the manual clock, ticks come only as a test advances
// time. A tick that falls more than one second behind is skipped, as a camera does not catch up.
//
// Threads: Start, Stop and SetInterval from any thread but the ticker's own (Stop joins it); the function runs on
// the ticker's thread, one tick at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "win/Clock.h"

namespace zego {

class FrameTicker {
public:
    using Tick = std::function<void(uint64_t index)>;

    FrameTicker() = default;
    ~FrameTicker();
    FrameTicker(const FrameTicker&) = delete;
    FrameTicker& operator=(const FrameTicker&) = delete;

    // Calls tick(0) after firstDelayMs, then tick(1), tick(2), ... every intervalMs (at least 1). A running ticker is
    // stopped first.
    void Start(uint64_t firstDelayMs, uint64_t intervalMs, Tick tick);
    // Joins the thread; no tick runs afterwards.
    void Stop();
    void SetInterval(uint64_t intervalMs);
    bool Running() const;

private:
    void Run(uint64_t firstDeadlineMs);

    mutable std::mutex mutex_;
    win::TimedCondition wake_;
    bool stop_ = false;
    uint64_t intervalMs_ = 1;
    Tick tick_;
    std::thread thread_;
};

}  // namespace zego
