// The clock layer: real time from the kernel, or a manual clock that tests advance.
#include "Clock.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ClockProbe.h"
#include "win/LibraryUnload.h"

namespace win {

struct TimedCondition::Waiter {
    uint64_t deadline = 0;
    uint64_t seq = 0;
    std::condition_variable* cv = nullptr;
    std::mutex guard;                     // held while the clock notifies, so the condition outlives the notify
    bool active = true;                   // under guard
    std::atomic<uint64_t> checkedNow{0};  // the manual time this waiter last compared its deadline with
    std::atomic<bool> checked{false};     // it is blocked in its wait (set just before waiting, cleared on waking)
};

namespace {

using WaiterPtr = std::shared_ptr<TimedCondition::Waiter>;

struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<WaiterPtr> waiters;
    uint64_t nextSeq = 1;
    std::shared_ptr<ManualClock> manual;
};

// Never destroyed at exit, where threads may wait during static destruction; freed when the library unloads.
Registry& TheRegistry() { return win::LibraryObject<Registry>(); }

std::shared_ptr<ManualClock> CurrentManual() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.manual;
}

uint64_t RealNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1'000'000;
}

int64_t RealWallMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void Register(const WaiterPtr& w) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    w->seq = r.nextSeq++;
    r.waiters.push_back(w);
}

void Unregister(const WaiterPtr& w) {
    // Leave the registry before marking the waiter inactive: Advance returns once it sees the mark, and a
    // WaitForBlocked that follows must not count this waiter any more.
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.waiters.erase(std::remove(r.waiters.begin(), r.waiters.end(), w), r.waiters.end());
        r.changed.notify_all();
    }
    std::lock_guard<std::mutex> g(w->guard);
    w->active = false;
}

// Notifies `w` until it has left its wait (its deadline has come) or has compared its deadline with `now`.
void WakeUntilSeen(const WaiterPtr& w, uint64_t now) {
    const bool due = w->deadline <= now;
    for (int spins = 0;; ++spins) {
        {
            std::lock_guard<std::mutex> g(w->guard);
            if (!w->active || (!due && w->checkedNow.load() >= now)) return;
            w->cv->notify_all();
        }
        if (spins < 1000) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
}

}  // namespace

uint64_t NowMs() {
    if (auto manual = CurrentManual()) return manual->NowMs();
    return RealNowMs();
}

int64_t WallMs() {
    if (auto manual = CurrentManual()) return manual->WallMs();
    return RealWallMs();
}

int64_t PerfFrequency() { return 1'000'000'000; }

int64_t PerfCounter() {
    if (auto manual = CurrentManual()) return static_cast<int64_t>(manual->NowMs()) * 1'000'000;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void SleepMs(uint64_t ms) {
    std::mutex mutex;
    TimedCondition cond;
    std::unique_lock<std::mutex> lock(mutex);
    cond.WaitFor(lock, ms, [] { return false; });
}

void SleepUntilMs(uint64_t deadlineMs) {
    std::mutex mutex;
    TimedCondition cond;
    std::unique_lock<std::mutex> lock(mutex);
    cond.WaitUntil(lock, deadlineMs, [] { return false; });
}

TimedCondition::TimedCondition() = default;
TimedCondition::~TimedCondition() = default;

bool TimedCondition::WaitUntil(std::unique_lock<std::mutex>& lock, uint64_t deadlineMs,
                               const std::function<bool()>& pred) {
    WaiterPtr waiter;
    bool result = false;
    for (;;) {
        if (pred()) {
            result = true;
            break;
        }
        std::shared_ptr<ManualClock> manual = CurrentManual();
        if (manual) {
            if (!waiter) {
                waiter = std::make_shared<Waiter>();
                waiter->deadline = deadlineMs;
                waiter->cv = &cv_;
                Register(waiter);
                continue;  // re-check the predicate and the time after registering
            }
            uint64_t now = manual->NowMs();
            waiter->checkedNow.store(now);
            if (now >= deadlineMs) {
                result = pred();
                break;
            }
            // Counted as blocked only while it really waits: a thread whose deadline has come is on its way out, and
            // WaitForBlocked must not take it for one that has finished its work.
            waiter->checked.store(true);
            {
                Registry& r = TheRegistry();
                std::lock_guard<std::mutex> g(r.mutex);
                r.changed.notify_all();
            }
            cv_.wait(lock);
            waiter->checked.store(false);
        } else {
            if (waiter) {  // the manual clock went away while we waited
                Unregister(waiter);
                waiter.reset();
            }
            uint64_t now = RealNowMs();
            if (now >= deadlineMs) {
                result = pred();
                break;
            }
            cv_.wait_for(lock, std::chrono::milliseconds(deadlineMs - now));
        }
    }
    if (waiter) Unregister(waiter);
    return result;
}

bool TimedCondition::WaitFor(std::unique_lock<std::mutex>& lock, uint64_t timeoutMs,
                             const std::function<bool()>& pred) {
    uint64_t now = NowMs();
    uint64_t deadline = timeoutMs > UINT64_MAX - now ? UINT64_MAX : now + timeoutMs;
    return WaitUntil(lock, deadline, pred);
}

void TimedCondition::Wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& pred) {
    cv_.wait(lock, pred);
}

void TimedCondition::NotifyOne() { cv_.notify_one(); }
void TimedCondition::NotifyAll() { cv_.notify_all(); }

// ---------------------------------------------------------------------------------------------------------------

ManualClock::ManualClock(uint64_t mono, int64_t wall) : mono_(mono), wallOffset_(wall - static_cast<int64_t>(mono)) {}

std::shared_ptr<ManualClock> ManualClock::Install(uint64_t startMonoMs, int64_t startWallMs) {
    std::shared_ptr<ManualClock> clock(new ManualClock(startMonoMs, startWallMs));
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.manual = clock;
    return clock;
}

void ManualClock::Uninstall() {
    std::vector<WaiterPtr> waiters;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.manual.reset();
        waiters = r.waiters;
    }
    // Each waiter leaves the registry once it sees the clock gone; notify until it has.
    for (auto& w : waiters) WakeUntilSeen(w, UINT64_MAX);
}

bool ManualClock::Installed() { return CurrentManual() != nullptr; }

uint64_t ManualClock::NowMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mono_;
}

int64_t ManualClock::WallMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int64_t>(mono_) + wallOffset_;
}

void ManualClock::SetWallMs(int64_t wallMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    wallOffset_ = wallMs - static_cast<int64_t>(mono_);
}

void ManualClock::Advance(uint64_t ms) {
    uint64_t target;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        target = mono_ + ms;
    }
    for (;;) {
        std::vector<WaiterPtr> due;
        uint64_t next = target;
        {
            // The waiters are picked and the time moved under the registry lock in one step: a waiter registers
            // either before (and is picked when due) or after (and reads the new time), so none can read the old
            // time, block, and miss its wake-up.
            Registry& r = TheRegistry();
            std::lock_guard<std::mutex> lock(r.mutex);
            std::lock_guard<std::mutex> timeLock(mutex_);
            const uint64_t current = mono_;
            bool found = false;
            for (auto& w : r.waiters) {
                if (w->deadline > current && w->deadline <= target && (!found || w->deadline < next)) {
                    next = w->deadline;
                    found = true;
                }
            }
            if (found) {
                for (auto& w : r.waiters)
                    if (w->deadline <= next && w->deadline > current) due.push_back(w);
                std::sort(due.begin(), due.end(), [](const WaiterPtr& a, const WaiterPtr& b) {
                    return a->deadline != b->deadline ? a->deadline < b->deadline : a->seq < b->seq;
                });
            }
            mono_ = next;
        }
        for (auto& w : due) WakeUntilSeen(w, next);
        if (due.empty() || next >= target) break;
    }
    // Waiters with later deadlines keep sleeping; the ones that compare their deadline now see the new time.
}

std::optional<uint64_t> ManualClock::PendingDeadline() const {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::lock_guard<std::mutex> timeLock(mutex_);
    std::optional<uint64_t> next;
    for (auto& w : r.waiters) {
        if (w->checked.load() && w->deadline > mono_ && (!next || w->deadline < *next)) {
            next = w->deadline;
        }
    }
    return next;
}

size_t ManualClock::BlockedCount() const {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    size_t n = 0;
    for (auto& w : r.waiters)
        if (w->checked.load()) ++n;
    return n;
}

bool ManualClock::WaitForBlocked(size_t count, uint64_t realTimeoutMs) const {
    Registry& r = TheRegistry();
    std::unique_lock<std::mutex> lock(r.mutex);
    auto blocked = [&] {
        size_t n = 0;
        for (auto& w : r.waiters)
            if (w->checked.load()) ++n;
        return n >= count;
    };
    return r.changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), blocked);
}

bool WaitForBlockedUntil(uint64_t deadlineMs, uint64_t realTimeoutMs) {
    Registry& r = TheRegistry();
    std::unique_lock<std::mutex> lock(r.mutex);
    auto blocked = [&] {
        return std::any_of(r.waiters.begin(), r.waiters.end(),
                           [&](const WaiterPtr& w) { return w->checked.load() && w->deadline == deadlineMs; });
    };
    return r.changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), blocked);
}

}  // namespace win
