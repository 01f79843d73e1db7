#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "win/Clock.h"
#include "win/ClockProbe.h"

namespace {

TEST(Clock, RealClockMovesForwardAndSleeps) {
    uint64_t a = win::NowMs();
    win::SleepMs(20);
    uint64_t b = win::NowMs();
    EXPECT_GE(b - a, 19u);
    EXPECT_GT(win::WallMs(), 1'600'000'000'000);
    EXPECT_EQ(win::PerfFrequency(), 1'000'000'000);
    int64_t c1 = win::PerfCounter();
    int64_t c2 = win::PerfCounter();
    EXPECT_LE(c1, c2);
}

TEST(Clock, ManualClockReplacesEveryReading) {
    win::ScopedManualClock clock(5000, 1'000'000'000'000);
    EXPECT_EQ(win::NowMs(), 5000u);
    EXPECT_EQ(win::WallMs(), 1'000'000'000'000);
    clock->Advance(250);
    EXPECT_EQ(win::NowMs(), 5250u);
    EXPECT_EQ(win::WallMs(), 1'000'000'000'250);
    EXPECT_EQ(win::PerfCounter(), 5250LL * 1'000'000);
    clock->SetWallMs(42);
    EXPECT_EQ(win::WallMs(), 42);
    EXPECT_EQ(win::NowMs(), 5250u);
}

TEST(Clock, TimedWaitsWakeInDeadlineOrder) {
    win::ScopedManualClock clock(0);
    std::mutex m;
    win::TimedCondition cond;
    std::vector<uint64_t> order;  // filled by the last check of each wait, made under `m` before the wait ends
    std::vector<std::thread> threads;
    for (uint64_t delay : {300, 100, 200}) {
        threads.emplace_back([&, delay] {
            std::unique_lock<std::mutex> lock(m);
            bool recorded = false;
            cond.WaitFor(lock, delay, [&] {
                if (!recorded && win::NowMs() >= delay) {
                    recorded = true;
                    order.push_back(win::NowMs());
                }
                return false;
            });
        });
    }
    ASSERT_TRUE(clock->WaitForBlocked(3));
    clock->Advance(99);
    EXPECT_EQ(clock->BlockedCount(), 3u);
    clock->Advance(1000);
    for (auto& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<uint64_t>{100, 200, 300}));
    EXPECT_EQ(win::NowMs(), 1099u);
}

TEST(Clock, SleepEndsOnlyWhenItsTimeHasCome) {
    win::ScopedManualClock clock(0);
    std::atomic<bool> done{false};
    std::thread sleeper([&] {
        win::SleepMs(500);
        done = true;
    });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(499);
    EXPECT_FALSE(done);
    clock->Advance(1);
    sleeper.join();
    EXPECT_TRUE(done);
}

// A sleep to a time the clock has already passed ends at once: a poll that read the time, then saw the clock move
// on before it slept, does not wait for a time no test advances to.
TEST(Clock, SleepUntilEndsAtItsTimeAndAtOnceWhenItHasPassed) {
    win::ScopedManualClock clock(1000);
    std::atomic<bool> done{false};
    std::thread sleeper([&] {
        win::SleepUntilMs(1500);
        done = true;
    });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(499);
    EXPECT_FALSE(done);
    clock->Advance(1);
    sleeper.join();
    EXPECT_TRUE(done);
    win::SleepUntilMs(1200);
    win::SleepUntilMs(1500);
    EXPECT_EQ(clock->NowMs(), 1500u);
}

TEST(Clock, PendingDeadlineNamesTheEarliestWaitNotYetDue) {
    win::ScopedManualClock clock(0);
    EXPECT_FALSE(clock->PendingDeadline().has_value());
    std::thread first([] { win::SleepMs(300); });
    std::thread second([] { win::SleepMs(100); });
    ASSERT_TRUE(clock->WaitForBlocked(2));
    EXPECT_EQ(100u, clock->PendingDeadline().value_or(0));
    clock->Advance(100);
    second.join();
    EXPECT_EQ(300u, clock->PendingDeadline().value_or(0));
    clock->Advance(200);
    first.join();
    EXPECT_FALSE(clock->PendingDeadline().has_value());
}

TEST(Clock, WaitForBlockedUntilWaitsForTheWaitOfThatDeadline) {
    win::ScopedManualClock clock(0);
    std::thread other([] { win::SleepMs(300); });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    EXPECT_FALSE(win::WaitForBlockedUntil(100, 50));
    std::thread known([] { win::SleepMs(100); });
    EXPECT_TRUE(win::WaitForBlockedUntil(100));
    clock->Advance(300);
    known.join();
    other.join();
}

TEST(Clock, TimedWaitEndsByNotifyOrByDeadline) {
    win::ScopedManualClock clock(0);
    std::mutex m;
    win::TimedCondition cond;
    bool flag = false;
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        std::unique_lock<std::mutex> lock(m);
        result = cond.WaitFor(lock, 1000, [&] { return flag; }) ? 1 : 0;
    });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    {
        std::lock_guard<std::mutex> lock(m);
        flag = true;
    }
    cond.NotifyAll();
    waiter.join();
    EXPECT_EQ(result, 1);

    flag = false;
    std::thread timeout([&] {
        std::unique_lock<std::mutex> lock(m);
        result = cond.WaitFor(lock, 1000, [&] { return flag; }) ? 1 : 0;
    });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(999);
    EXPECT_EQ(clock->BlockedCount(), 1u);
    clock->Advance(1);
    timeout.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(clock->BlockedCount(), 0u);
}

// A thread whose deadline has come is leaving its wait, not blocked: a test that waits for "everyone blocked" after
// an Advance must not take it for a thread that has finished its work. Here the thread is held in its last check of
// the condition, after it has seen that its time has come.
TEST(Clock, AWaitWhoseTimeHasComeIsNotCountedAsBlocked) {
    win::ScopedManualClock clock(0);
    std::mutex m;
    win::TimedCondition cond;
    std::promise<void> inLastCheck;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread waiter([&] {
        std::unique_lock<std::mutex> lock(m);
        int checks = 0;
        cond.WaitUntil(lock, 0, [&] {
            if (++checks == 3) {  // before registering, after registering, then the one that decides the result
                inLastCheck.set_value();
                released.wait();
            }
            return false;
        });
    });
    inLastCheck.get_future().wait();
    EXPECT_EQ(clock->BlockedCount(), 0u);
    EXPECT_FALSE(clock->WaitForBlocked(1, 50));
    release.set_value();
    waiter.join();
}

// Time moves on without waiting for the sleepers, so sleeps start at any moment of an Advance; none may miss its
// wake-up (a missed one would sleep forever while the time passes its deadline).
TEST(Clock, SleepsStartingDuringAnAdvanceAreNeverMissed) {
    auto clock = win::ManualClock::Install(0);
    constexpr int kSleeps = 2000;
    std::atomic<int> finished{0};
    std::vector<std::thread> sleepers;
    for (int i = 0; i < 2; ++i)
        sleepers.emplace_back([&] {
            for (int n = 0; n < kSleeps; ++n) win::SleepMs(5);
            ++finished;
        });
    // The real-time limit only ends the test when a sleeper is stuck; a sound clock finishes far sooner.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (finished.load() < 2 && std::chrono::steady_clock::now() < giveUp) clock->Advance(5);
    EXPECT_EQ(finished.load(), 2);
    win::ManualClock::Uninstall();  // frees a stuck sleeper, which ends on the real clock
    for (auto& t : sleepers) t.join();
}

TEST(Clock, UninstallReleasesManualWaitsToRealTime) {
    auto clock = win::ManualClock::Install(0);
    std::promise<void> woke;
    std::future<void> woken = woke.get_future();
    std::thread sleeper([&woke] {
        win::SleepMs(10);
        woke.set_value();
    });
    EXPECT_TRUE(clock->WaitForBlocked(1));
    win::ManualClock::Uninstall();
    // The sleep ends on the real clock, well within this bound; a wait left on the removed clock never would.
    const bool released = woken.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(released) << "a sleep begun on the manual clock still waits after Uninstall";
    if (!released) clock->Advance(10);  // frees the sleeper, so that the test ends
    sleeper.join();
}

}  // namespace
