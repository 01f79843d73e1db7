// Events: stands in for CreateEventW (manual- and auto-reset, unnamed), SetEvent, ResetEvent, WaitForSingleObject
// on an event and WaitForMultipleObjects on two events (any of them). Timed waits run on the clock layer, so a manual
// clock drives their time-outs.
//
// Not provided: named events, PulseEvent, waits on more than two objects or for all of them, handle inheritance.
//
// Threads: any thread; an Event is shared between threads through std::shared_ptr.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "win/Clock.h"

namespace win {

constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_TIMEOUT = 0x102;
constexpr uint32_t INFINITE = 0xFFFFFFFF;

class Event {
public:
    Event(bool manualReset, bool initialState);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Signals the event: a manual-reset event wakes every waiter and stays signalled until reset; an auto-reset event
    // releases one waiter and resets itself.
    void Set();
    void Reset();
    // Waits until the event is signalled or `timeoutMs` of the clock layer have passed (INFINITE: no limit).
    // Answers WAIT_OBJECT_0 or WAIT_TIMEOUT.
    uint32_t Wait(uint32_t timeoutMs);
    bool IsSignalled() const;

    // Someone waiting on several events at once: Set wakes it as well as the event's own waiters.
    struct Watcher {
        std::mutex mutex;
        TimedCondition cond;
    };
    void AddWatcher(const std::shared_ptr<Watcher>& watcher);
    void RemoveWatcher(const std::shared_ptr<Watcher>& watcher);
    // Takes the signal if the event holds one (an auto-reset event resets itself): true then.
    bool TryTake();

private:
    const bool manualReset_;
    mutable std::mutex mutex_;
    TimedCondition cond_;
    bool signalled_;
    std::vector<std::shared_ptr<Watcher>> watchers_;
};

using EventHandle = std::shared_ptr<Event>;

inline EventHandle CreateEvent(bool manualReset, bool initialState) {
    return std::make_shared<Event>(manualReset, initialState);
}
inline void SetEvent(const EventHandle& e) { e->Set(); }
inline void ResetEvent(const EventHandle& e) { e->Reset(); }
inline uint32_t WaitForSingleObject(const EventHandle& e, uint32_t timeoutMs) { return e->Wait(timeoutMs); }
// Waits until `first` or `second` is signalled or `timeoutMs` of the clock layer have passed (INFINITE: no limit).
// Answers WAIT_OBJECT_0 when `first` fired, WAIT_OBJECT_0 + 1 for `second` (the first is checked first), or
// WAIT_TIMEOUT. Only the event that is answered gives up its signal.
uint32_t WaitForEitherObject(const EventHandle& first, const EventHandle& second, uint32_t timeoutMs);

}  // namespace win
