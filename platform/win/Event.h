// Events: stands in for CreateEventW (manual- and auto-reset, unnamed), SetEvent, ResetEvent and
// WaitForSingleObject on an event. Timed waits run on the clock layer, so a manual clock drives their time-outs.
//
// Not provided: named events, PulseEvent, waits on several objects, handle inheritance.
//
// Threads: any thread; an Event is shared between threads through std::shared_ptr.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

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

private:
    const bool manualReset_;
    mutable std::mutex mutex_;
    TimedCondition cond_;
    bool signalled_;
};

using EventHandle = std::shared_ptr<Event>;

inline EventHandle CreateEvent(bool manualReset, bool initialState) {
    return std::make_shared<Event>(manualReset, initialState);
}
inline void SetEvent(const EventHandle& e) { e->Set(); }
inline void ResetEvent(const EventHandle& e) { e->Reset(); }
inline uint32_t WaitForSingleObject(const EventHandle& e, uint32_t timeoutMs) { return e->Wait(timeoutMs); }

}  // namespace win
