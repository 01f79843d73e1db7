// The room engine's merge-switch worker: one thread (the library's worker thread base) that runs the merge changes
// handed to it one at a time, in the order they were handed over, and the code slot through which the switch waits
// for one completion.
//
// Code slot: the first settle records a code and a text and wakes the waiter; a settle after the waiter gave up (its
// limit passed or the worker stopped) or after an earlier settle does nothing.
//
// Threads: post and settle from any thread; start and stop on the owner's thread (never on the worker); waitCode on
// the worker only. Stop wakes the wait that runs, drops the changes still queued and joins the thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "libVkLiveSdk/VKLiveThread.h"
#include "win/Clock.h"

namespace VKLIVE_COMMON {

class SwitchCodeSlot {
public:
    // Records the code once and wakes the waiter; false when the slot had already settled or was given up.
    bool settle(int code, const char* text = nullptr);

private:
    friend class MergeSwitchWorker;
    std::mutex mutex_;
    win::TimedCondition settled_;
    std::optional<int> code_;
    std::string text_;
    bool closed_ = false;     // the waiter gave up: later settles do nothing
    bool cancelled_ = false;  // the worker stops
};

class MergeSwitchWorker : public NS_VelkanliveSdk::VKLiveThread {
public:
    using Task = std::function<void()>;
    // The code of a wait that passed its limit or was cut short by a stop.
    static constexpr int kTimedOut = -2;

    MergeSwitchWorker() = default;
    ~MergeSwitchWorker() override;

    // Starts the thread; true when it runs.
    bool start();
    // Queues a change behind the ones already queued; false (and the task dropped) once the worker stops.
    bool post(Task task);
    void Stop() override;
    // Whether a stop was asked (a change that runs ends early).
    bool stopping() const;
    // On the worker: waits until the slot settles, at most limitMs of the clock layer; the slot's code, or kTimedOut
    // when the limit passes or the worker stops (the slot is closed then). `text` receives the settled text.
    int waitCode(const std::shared_ptr<SwitchCodeSlot>& slot, uint64_t limitMs, std::string* text = nullptr);

    int Run() override;

private:
    mutable std::mutex mutex_;
    std::deque<Task> tasks_;
    std::shared_ptr<SwitchCodeSlot> waiting_;
    bool stopping_ = false;
    bool started_ = false;
};

}  // namespace VKLIVE_COMMON
