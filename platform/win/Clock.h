// The clock layer: stands in for timeGetTime/GetTickCount, GetLocalTime/GetSystemTime/time, Sleep and
// QueryPerformanceCounter. Every timer, delay, retry, time-out and watchdog of the system reads this clock, so
// tests can install a manual clock and advance it instead of waiting on real time.
//
// Not provided: time zones (use localtime_r on WallMs), alertable waits, timer resolution changes.
//
// Threads: every function is safe from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace win {

// Monotonic milliseconds that also count time spent in suspend (CLOCK_BOOTTIME). Never wraps.
uint64_t NowMs();
// Wall clock: milliseconds since 1970-01-01 UTC.
int64_t WallMs();
// Blocks the calling thread for `ms` milliseconds of this clock.
void SleepMs(uint64_t ms);
// Blocks the calling thread until this clock reaches `deadlineMs` (a NowMs value); at once when it has. A polling
// loop that compares the time with its own limit sleeps to a time it computed from that same reading: a manual clock
// moved between the comparison and the sleep then cannot leave it waiting for a time no test advances to.
void SleepUntilMs(uint64_t deadlineMs);
// High-resolution counter and its frequency (ticks per second).
int64_t PerfCounter();
int64_t PerfFrequency();

// Win32 names, for code written against them.
inline uint64_t timeGetTime() { return NowMs(); }
inline uint64_t GetTickCount64() { return NowMs(); }
inline void Sleep(uint64_t ms) { SleepMs(ms); }

// A condition variable whose timed waits run on this clock. Use it wherever a wait has a deadline.
// Notify may be called with or without the mutex held, as with std::condition_variable.
class TimedCondition {
public:
    TimedCondition();
    ~TimedCondition();
    TimedCondition(const TimedCondition&) = delete;
    TimedCondition& operator=(const TimedCondition&) = delete;

    // Waits until `pred` holds or the clock reaches `deadlineMs` (a NowMs value). Answers pred().
    bool WaitUntil(std::unique_lock<std::mutex>& lock, uint64_t deadlineMs, const std::function<bool()>& pred);
    // Waits at most `timeoutMs` from now.
    bool WaitFor(std::unique_lock<std::mutex>& lock, uint64_t timeoutMs, const std::function<bool()>& pred);
    // Waits without a limit (still wakes on notify only).
    void Wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& pred);

    void NotifyOne();
    void NotifyAll();

    struct Waiter;  // internal record of one blocked wait

private:
    std::condition_variable cv_;
};

// A manual clock that tests install process-wide. While installed, NowMs, WallMs, PerfCounter, SleepMs and every
// TimedCondition wait follow it: time moves only when the test advances it.
class ManualClock {
public:
    // Installs a manual clock starting at the given monotonic and wall times. Only one may be installed.
    static std::shared_ptr<ManualClock> Install(uint64_t startMonoMs = 1'000'000,
                                                int64_t startWallMs = 1'700'000'000'000);
    // Removes the manual clock; waits in progress fall back to the real clock.
    static void Uninstall();
    static bool Installed();

    uint64_t NowMs() const;
    int64_t WallMs() const;
    void SetWallMs(int64_t wallMs);

    // Moves time forward by `ms`. Sleeps and timed waits whose deadline passes wake in deadline order: time steps to
    // each deadline in turn, and each woken waiter has re-checked its condition before time moves on. The caller
    // must not hold a mutex that a woken waiter needs.
    void Advance(uint64_t ms);
    // Waits (in real time, at most `realTimeoutMs`) until at least `count` threads are blocked in timed waits or
    // sleeps on this clock, so a test never races a thread into its wait. Answers whether that happened.
    bool WaitForBlocked(size_t count, uint64_t realTimeoutMs = 10'000) const;
    // Number of threads now blocked in timed waits or sleeps on this clock.
    size_t BlockedCount() const;
    // The earliest deadline a blocked wait or sleep has yet to reach (later than NowMs); none when every waiter's
    // deadline has come (a woken waiter may still be leaving its wait) or no one waits. A test that drives a thread
    // through its timed waits advances to it, so time moves only for waits that are really pending.
    std::optional<uint64_t> PendingDeadline() const;

private:
    ManualClock(uint64_t mono, int64_t wall);
    friend class TimedCondition;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    uint64_t mono_;
    int64_t wallOffset_;  // wall = mono + wallOffset_
};

// Installs a manual clock for a scope (tests).
class ScopedManualClock {
public:
    explicit ScopedManualClock(uint64_t startMonoMs = 1'000'000, int64_t startWallMs = 1'700'000'000'000)
        : clock_(ManualClock::Install(startMonoMs, startWallMs)) {}
    ~ScopedManualClock() { ManualClock::Uninstall(); }
    ManualClock* operator->() const { return clock_.get(); }
    ManualClock& operator*() const { return *clock_; }

private:
    std::shared_ptr<ManualClock> clock_;
};

}  // namespace win
