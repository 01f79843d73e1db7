// One periodic task of the media library's timer queue: a body called with its argument every interval, on whichever
// thread runs its loop, until it is disabled.
//
// Threads: the creator fills body and argument before handing the task on; onTimer runs on one thread; disable and
// isEnabled from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace Timer {

class DispTimerTask {
public:
    explicit DispTimerTask(int intervalMs);
    virtual ~DispTimerTask();
    DispTimerTask(const DispTimerTask&) = delete;
    DispTimerTask& operator=(const DispTimerTask&) = delete;

    // The run loop: waits in whole-second steps until the interval since the last start has passed, calls the body,
    // and goes on while enabled. A task disabled during a wait runs its body once more. Without a body it returns.
    void onTimer();

    void disable() { enabled_.store(false); }
    bool isEnabled() const { return enabled_.load(); }

    int64_t interval;
    int64_t lastStart;  // clock-layer milliseconds
    std::function<void(int)> body;
    int argument = 0;

private:
    std::atomic<bool> enabled_{true};
};

}  // namespace Timer
