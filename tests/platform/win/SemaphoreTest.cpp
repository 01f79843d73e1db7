// Counting semaphores on the clock layer, and the recorded thread execution state.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "win/ExecutionState.h"
#include "win/Semaphore.h"

namespace {

TEST(Semaphore, EachPostLetsOneWaitThrough) {
    // The count runs 1, 0, then 2 after the post. WaitFor(0) takes one and Wait takes the other
    // without blocking, so the last WaitFor(0) finds none and fails at once.
    win::Semaphore semaphore(1);
    EXPECT_TRUE(semaphore.TryWait());
    EXPECT_FALSE(semaphore.TryWait());
    semaphore.Post(2);
    EXPECT_EQ(semaphore.Count(), 2u);
    EXPECT_TRUE(semaphore.WaitFor(0));
    semaphore.Wait();
    EXPECT_FALSE(semaphore.WaitFor(0));
}

TEST(Semaphore, TimedWaitEndsOnTheManualClock) {
    win::ScopedManualClock clock(0);
    win::Semaphore semaphore;
    // Here -1 means the wait has not ended, 0 that it ran out of time and 1 that it got a count.
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = semaphore.WaitFor(3000) ? 1 : 0; });
    // The waiter must be blocked before the clock moves. If it began its wait after the advance,
    // its limit would lie later and the join would never return.
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(2999);
    EXPECT_EQ(result.load(), -1);
    clock->Advance(1);
    waiter.join();
    EXPECT_EQ(result.load(), 0);
}

TEST(Semaphore, PostWakesATimedWaitBeforeItsLimit) {
    win::ScopedManualClock clock(0);
    win::Semaphore semaphore;
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = semaphore.WaitFor(100) ? 1 : 0; });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    // The clock is never advanced here, so only this post can end the wait. The count of 0
    // afterwards shows that the woken waiter used it up.
    semaphore.Post();
    waiter.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(semaphore.Count(), 0u);
}

TEST(ExecutionState, CallsAreRecordedAndAnswerThePreviousState) {
    // The record outlives a single test, so it is cleared before and after use.
    win::ClearExecutionStateCalls();
    const uint32_t awake = win::ES_CONTINUOUS | win::ES_SYSTEM_REQUIRED | win::ES_DISPLAY_REQUIRED;
    EXPECT_EQ(win::SetThreadExecutionState(awake), win::ES_CONTINUOUS);
    // Each call answers the state it replaces. Going back to ES_CONTINUOUS also leaves the thread
    // as the next test expects to find it.
    EXPECT_EQ(win::SetThreadExecutionState(win::ES_CONTINUOUS), awake);
    EXPECT_EQ(win::ExecutionStateCalls(), (std::vector<uint32_t>{awake, win::ES_CONTINUOUS}));
    win::ClearExecutionStateCalls();
    EXPECT_TRUE(win::ExecutionStateCalls().empty());
}

TEST(ExecutionState, ScriptedRefusalAnswersZeroOnceAndKeepsTheState) {
    win::ClearExecutionStateCalls();
    const uint32_t awake = win::ES_CONTINUOUS | win::ES_SYSTEM_REQUIRED;
    // The scripted answer serves one call. The refused state is not taken over, so the next call
    // still answers ES_CONTINUOUS, yet the refused call counts among the three recorded.
    win::ScriptNextExecutionState(0);
    EXPECT_EQ(win::SetThreadExecutionState(awake | win::ES_AWAYMODE_REQUIRED), 0u);
    EXPECT_EQ(win::SetThreadExecutionState(awake), win::ES_CONTINUOUS);
    EXPECT_EQ(win::SetThreadExecutionState(win::ES_CONTINUOUS), awake);
    EXPECT_EQ(win::ExecutionStateCalls().size(), 3u);
    win::ClearExecutionStateCalls();
}

TEST(ExecutionState, AThreadStartingWhileTheProcessExitsIsRecorded) {
    vktest::TempDir dir("execution_state_exit");
    const std::string log = dir.File("child.log");
    // The case needs a process that really exits, so it runs as a child. Its exit code is the
    // verdict, and its log is shown if that is not 0.
    EXPECT_EQ(vktest::ChildProcess::Run({VK_EXECUTION_STATE_EXIT_CHILD}, log), 0) << dir.Read("child.log");
}

}  // namespace
