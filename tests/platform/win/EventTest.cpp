/*
 * Checks waits on one event and on either of two, with manual and automatic reset. Zero time-outs
 * probe the state without blocking. Tests that really block put the wait on a second thread under
 * a manual clock, wait until that thread is blocked, then advance the time or set the event and
 * join before they read the final result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "win/Event.h"

namespace {

TEST(Event, ManualResetStaysSignalledUntilReset) {
    auto e = win::CreateEvent(true, false);
    EXPECT_EQ(win::WaitForSingleObject(e, 0), win::WAIT_TIMEOUT);
    win::SetEvent(e);
    EXPECT_EQ(win::WaitForSingleObject(e, 0), win::WAIT_OBJECT_0);
    EXPECT_EQ(win::WaitForSingleObject(e, win::INFINITE), win::WAIT_OBJECT_0);
    win::ResetEvent(e);
    EXPECT_EQ(win::WaitForSingleObject(e, 0), win::WAIT_TIMEOUT);
}

// The first wait takes the initial signal and resets the event, so the second finds nothing.
TEST(Event, AutoResetReleasesOneWait) {
    auto e = win::CreateEvent(false, true);
    EXPECT_EQ(win::WaitForSingleObject(e, 0), win::WAIT_OBJECT_0);
    EXPECT_EQ(win::WaitForSingleObject(e, 0), win::WAIT_TIMEOUT);
}

TEST(Event, TimeOutFollowsTheManualClock) {
    win::ScopedManualClock clock(0);
    auto e = win::CreateEvent(true, false);
    std::atomic<uint32_t> result{1};
    std::thread t([&] { result = win::WaitForSingleObject(e, 8000); });
    // The time may move only once the wait is registered. A wait begun after the advance to 7999
    // would be due at 15999, and the join would never return.
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(7999);
    // Still the starting value, so the wait has not returned one millisecond before its time.
    EXPECT_EQ(result.load(), 1u);
    clock->Advance(1);
    t.join();
    EXPECT_EQ(result.load(), win::WAIT_TIMEOUT);
    EXPECT_EQ(win::NowMs(), 8000u);
}

TEST(Event, SetWakesAWaiterBeforeItsTimeOut) {
    win::ScopedManualClock clock(0);
    auto e = win::CreateEvent(true, false);
    std::atomic<uint32_t> result{1};
    std::thread t([&] { result = win::WaitForSingleObject(e, 8000); });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    win::SetEvent(e);
    t.join();
    EXPECT_EQ(result.load(), win::WAIT_OBJECT_0);
}

// With both signalled the first argument wins and the second keeps its signal for the next call.
// The third call times out because each automatic event has then been used up once. A manual event
// stays signalled after it has answered.
TEST(Event, EitherObjectAnswersTheFirstSignalledAndTakesOnlyItsSignal) {
    auto autoA = win::CreateEvent(false, true);
    auto autoB = win::CreateEvent(false, true);
    EXPECT_EQ(win::WaitForEitherObject(autoA, autoB, 0), win::WAIT_OBJECT_0);
    EXPECT_TRUE(autoB->IsSignalled());
    EXPECT_EQ(win::WaitForEitherObject(autoA, autoB, 0), win::WAIT_OBJECT_0 + 1);
    EXPECT_EQ(win::WaitForEitherObject(autoA, autoB, 0), win::WAIT_TIMEOUT);
    auto manual = win::CreateEvent(true, true);
    EXPECT_EQ(win::WaitForEitherObject(autoA, manual, win::INFINITE), win::WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(manual->IsSignalled());
}

TEST(Event, EitherObjectWakesOnASetFromAnotherThreadOrTimesOutOnTheClock) {
    win::ScopedManualClock clock(0);
    auto first = win::CreateEvent(false, false);
    auto second = win::CreateEvent(true, false);
    // Starts at 7 because 1 is a real answer here, the one for the second event.
    std::atomic<uint32_t> result{7};
    std::thread t([&] { result = win::WaitForEitherObject(first, second, 10); });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(10);
    t.join();
    EXPECT_EQ(result.load(), win::WAIT_TIMEOUT);
    std::thread u([&] { result = win::WaitForEitherObject(first, second, win::INFINITE); });
    win::SetEvent(second);  // before or during the wait: either way it is seen
    u.join();
    EXPECT_EQ(result.load(), win::WAIT_OBJECT_0 + 1u);
}

}  // namespace
