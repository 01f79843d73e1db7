// The timer service's interface: timers that run on the thread that set them, a time stamp that follows the
// platform server's clock, and an event when the local calendar day changes.
//
// Guarantees: a timer's ticks and completion run on the thread that set it, and only while that thread takes
// messages; a timer set for n ticks calls its tick function n times and then its completion once; a killed timer
// ticks no more and its completion is not called. Timers can be killed only from the thread that set them. A
// thread's timers belong to that thread's life (or its registration with the thread service), never to a kernel
// thread id that a later thread may get again.
//
// Threads: the timer operations on any thread with a message loop (the UI thread, the named threads);
// GetServerTimeStamp from any thread; QueryServerTime and the day-changed event on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Module/CancelToken.h"
#include "Module/HandlerList.h"

class ITimer {
public:
    using TickFunc = std::function<void(uint64_t)>;  // called with the timer id
    using DoneFunc = std::function<void()>;

    virtual ~ITimer() = default;

    // `ticks` ticks every `intervalMs`, then `done`; 0 (nothing set) when the interval or the count is not positive.
    virtual uint64_t SetTimer(int intervalMs, int ticks, TickFunc tick, DoneFunc done) = 0;
    virtual uint64_t SetTimer(int intervalMs, int ticks, TickFunc tick) = 0;
    // Ticks until killed; 0 when the interval is not positive.
    virtual uint64_t SetRepeatTimer(int intervalMs, TickFunc tick) = 0;
    // Ticks once. The interval is not checked: below 10 ms it fires after 10 ms.
    virtual uint64_t SetOnceTimer(int intervalMs, TickFunc tick) = 0;
    // Kills a timer of the calling thread; 0, unknown ids and other threads' timers are ignored.
    virtual void KillTimer(uint64_t timerId) = 0;
    // Kills every timer the calling thread set, without ticks or completions: its thread leaves the thread service
    // (ITrd::UnregThread) and may go on running other work, which must not receive them. A thread that ends loses
    // its timers the same way by itself.
    virtual void DropThreadTimers() = 0;
    // Milliseconds since 1970-01-01 UTC, following the server's clock once a query has succeeded.
    virtual uint64_t GetServerTimeStamp() = 0;
    // Asks the platform server for its time; `done` gets (0, "ok") or the failure's code and text.
    virtual void QueryServerTime(ResultCallback done) = 0;

    // Fired on the UI thread at the first day check on a new local calendar date.
    HandlerList<void()> DayChangedEvent;
};
