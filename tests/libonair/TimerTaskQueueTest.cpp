// The media library's timer queue and millisecond clock, on the manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "common/DispTask.h"
#include "common/DispTimerTask.h"
#include "common/TaskQueue.h"
#include "common/TaskTimerQueue.h"
#include "common/TimerClock.h"
#include "win/Clock.h"

namespace {

// Runs timer tasks and queues on real threads while the test moves time by hand, so run times can
// be compared exactly. The usual path is to set up the manual clock, start a task or queue, wait
// until its threads are blocked on the clock, and then advance. Bodies record into counters or a
// Runs object that the test reads back. Stopping a started queue takes clock time too, so several
// tests call stopAndJoin on a helper thread and keep advancing until it returns.
constexpr uint64_t kStart = 1'000'000;

// Add is called on task threads and Get on the test thread, so both take the mutex and Get hands
// back a copy. Times are kept as offsets from kStart: a run at 1,002,000 is stored as 2000.
struct Runs {
    std::mutex mutex;
    std::vector<uint64_t> at;
    void Add() {
        std::lock_guard<std::mutex> lock(mutex);
        at.push_back(win::NowMs() - kStart);
    }
    std::vector<uint64_t> Get() {
        std::lock_guard<std::mutex> lock(mutex);
        return at;
    }
};

// Advances the clock in one-second steps, each after the task thread is back in its wait.
void StepSeconds(win::ScopedManualClock& clock, int seconds, size_t blocked = 1) {
    for (int i = 0; i < seconds; ++i) {
        // Advancing before the thread has begun its wait would make that wait start from the later
        // time and shift the runs. A failed assertion here leaves this helper but not the calling
        // test.
        ASSERT_TRUE(clock->WaitForBlocked(blocked));
        clock->Advance(1000);
    }
    // The last step may have started a run; once the thread is blocked again, that run is over and
    // its result can be read.
    ASSERT_TRUE(clock->WaitForBlocked(blocked));
}

struct PeriodCase {
    int interval;
    int seconds;
    std::vector<uint64_t> want;
};

TEST(TimerTaskQueueTest, PeriodsAreTheIntervalRoundedUpToWholeSeconds) {
    // An interval of 1500 becomes a period of 2000, so six one-second steps give runs at 2000,
    // 4000 and 6000. An interval of 300 becomes 1000.
    const PeriodCase cases[] = {
        {1000, 3, {1000, 2000, 3000}},
        {1500, 6, {2000, 4000, 6000}},
        {300, 2, {1000, 2000}},
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.interval);
        // A new clock for each case puts time back at kStart, so the expected offsets hold in
        // every row.
        win::ScopedManualClock clock(kStart);
        auto task = std::make_shared<Timer::DispTimerTask>(c.interval);
        Runs runs;
        task->body = [&](int) { runs.Add(); };
        std::atomic<bool> ended{false};
        // The thread holds its own shared pointer to the task, but the body and the flag refer to
        // locals of this loop pass, so the join must come before the pass ends.
        std::thread t([task, &ended] {
            task->onTimer();
            ended = true;
        });
        StepSeconds(clock, c.seconds);
        EXPECT_EQ(runs.Get(), c.want);
        task->disable();
        while (!ended.load()) {  // the rest of the wait, one more run, then the loop ends
            // The result is ignored because the thread may end between the check of the flag and
            // this call.
            clock->WaitForBlocked(1, 50);
            clock->Advance(1000);
        }
        t.join();
    }
}

TEST(TimerTaskQueueTest, IntervalZeroRunsBackToBackUntilDisabled) {
    win::ScopedManualClock clock(kStart);
    auto task = std::make_shared<Timer::DispTimerTask>(0);
    // A plain int is enough, since onTimer runs the body on this thread.
    int runs = 0;
    task->argument = 7;
    task->body = [&](int arg) {
        EXPECT_EQ(arg, 7);
        // Disabling from inside the body makes the current run the last one, so the count stops at
        // exactly five.
        if (++runs == 5) task->disable();
    };
    task->onTimer();  // no wait at all, so it returns without the clock moving
    EXPECT_EQ(runs, 5);
}

TEST(TimerTaskQueueTest, TaskDisabledDuringItsWaitRunsOnceMore) {
    win::ScopedManualClock clock(kStart);
    auto task = std::make_shared<Timer::DispTimerTask>(2000);
    Runs runs;
    task->body = [&](int) { runs.Add(); };
    std::thread t([task] { task->onTimer(); });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    task->disable();
    StepSeconds(clock, 1);
    // This step reaches 2000 and lets the thread end. StepSeconds would not do here, because it
    // waits afterwards for a blocked thread that no longer exists.
    clock->Advance(1000);
    t.join();
    EXPECT_EQ(runs.Get(), std::vector<uint64_t>{2000});
}

TEST(TimerTaskQueueTest, EmptyBodyEndsAtOnce) {
    win::ScopedManualClock clock(kStart);
    onair_test::LogCapture log;
    Timer::DispTimerTask task(1000);
    // Called on the test thread with nobody to advance the clock, so a wait of the 1000 ms
    // interval would hang the test.
    task.onTimer();
    EXPECT_TRUE(log.Contains("onTimer() task=0x"));
}

TEST(TimerTaskQueueTest, StopAndJoinOnIdleQueueOnlyLogs) {
    onair_test::LogCapture log;
    {
        Timer::TaskTimerQueue queue(42);
        queue.stopAndJoin();
        // Counted inside the block, before the queue's destructor can add lines of its own.
        EXPECT_EQ(log.Count("~DispTimerTask() binit = 0"), 2u);
    }
    EXPECT_TRUE(log.Contains("~~TaskTimerQueue1"));
    EXPECT_TRUE(log.Contains("~~TaskTimerQueue2"));
}

TEST(TimerTaskQueueTest, AsyncTaskRunsEverySecondUntilStopAndJoin) {
    win::ScopedManualClock clock(kStart);
    onair_test::LogCapture log;
    Timer::TaskTimerQueue queue(7);
    ASSERT_TRUE(queue.start());
    auto task = std::make_shared<Timer::DispTimerTask>(1000);
    Runs runs;
    task->body = [&](int) { runs.Add(); };
    queue.AsyncTask(task);
    // Three threads wait on the clock until the join thread's first poll takes the task thread and joins it; from
    // then on two do (the queue thread and the task thread), so two blocked means both are back in their waits.
    ASSERT_TRUE(clock->WaitForBlocked(3));
    clock->Advance(500);
    // With the step above, this makes six half-second steps, 3000 ms in all, hence runs at 1000,
    // 2000 and 3000.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(clock->WaitForBlocked(2));
        clock->Advance(500);
    }
    ASSERT_TRUE(clock->WaitForBlocked(2));
    EXPECT_EQ(runs.Get(), (std::vector<uint64_t>{1000, 2000, 3000}));
    queue.stop();  // disables the task before time moves on
    // stopAndJoin blocks until the queue's threads end, and they need the clock to move, so it
    // runs elsewhere while this thread advances time.
    std::thread stopper([&] { queue.stopAndJoin(); });
    // The stop ends the polls and, after the task's current wait and one more run, the task thread.
    while (!log.Contains("binit = 0 over")) {
        clock->WaitForBlocked(1, 50);
        clock->Advance(500);
    }
    stopper.join();
    // Three runs before the stop, plus the one that follows the wait already under way.
    EXPECT_EQ(runs.Get().size(), 4u);
    EXPECT_TRUE(log.Contains("trdId:7 delay onJoin task complte."));
    EXPECT_TRUE(log.Contains("trdId:7 delay onQueue(0) task complte."));
    queue.stopAndJoin();  // already joined: only logs
    EXPECT_FALSE(queue.isStarted());
}

TEST(TimerTaskQueueTest, AddTaskRunsOnceOnTheQueueThread) {
    win::ScopedManualClock clock(kStart);
    Timer::TaskTimerQueue queue(1);
    ASSERT_TRUE(queue.start());
    auto task = std::make_shared<Timer::DispTimerTask>(1000);
    std::atomic<int> runs{0};
    task->body = [&](int) { runs.fetch_add(1); };
    queue.AddTask(task);
    // Six steps make 3000 ms, three times the task's interval, yet a listed task runs a single
    // time. The two blocked threads are the queue's own.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(clock->WaitForBlocked(2));
        clock->Advance(500);
    }
    ASSERT_TRUE(clock->WaitForBlocked(2));
    EXPECT_EQ(runs.load(), 1);
    // The body is emptied after the run, which also drops whatever it captured.
    EXPECT_FALSE(task->body);
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        queue.stopAndJoin();
        done = true;
    });
    while (!done.load()) {
        clock->WaitForBlocked(1, 50);
        clock->Advance(500);
    }
    stopper.join();
}

TEST(TimerTaskQueueTest, RunAndJoinCallsTheBodyOnce) {
    Timer::TaskTimerQueue queue(2);
    auto task = std::make_shared<Timer::DispTimerTask>(1000);
    int runs = 0;
    task->argument = 3;
    task->body = [&](int arg) { runs += arg; };
    // The queue was not started and no clock is moved. The body has finished by the time the call
    // returns, and a sum of 3 means one call, as two would give 6.
    EXPECT_TRUE(queue.runAndJoin(task));
    EXPECT_EQ(runs, 3);
}

TEST(TimerTaskQueueTest, StartFailsCleanlyWhenAThreadCannotBeCreated) {
    win::ScopedManualClock clock(kStart);
    for (int failAt : {1, 2}) {
        SCOPED_TRACE(failAt);
        Timer::TaskTimerQueue queue(3);
        // When the second thread fails, the first is stopped at its next poll and joined (no cancellation).
        std::atomic<bool> done{false};
        // start() itself waits for the first thread to end when the second fails, so time has to
        // move during the call, from another thread.
        std::thread advancer([&] {
            while (!done.load())
                if (clock->WaitForBlocked(1, 20)) clock->Advance(500);
        });
        Timer::TaskTimerQueue::FailNthThreadForTest(failAt);
        EXPECT_FALSE(queue.start());
        done = true;
        EXPECT_FALSE(queue.isStarted());
        if (advancer.joinable()) advancer.join();
    }
    // The setting is static and so shared by all queues; clearing it keeps it from reaching later
    // tests.
    Timer::TaskTimerQueue::FailNthThreadForTest(0);
}

TEST(TimerTaskQueueTest, AsyncTaskThreadFailureIsLoggedAndTheTaskNotRun) {
    onair_test::LogCapture log;
    Timer::TaskTimerQueue queue(4);
    auto task = std::make_shared<Timer::DispTimerTask>(0);
    int runs = 0;
    task->body = [&](int) { ++runs; };
    Timer::TaskTimerQueue::FailNthThreadForTest(1);
    queue.AsyncTask(task);
    EXPECT_TRUE(log.Contains("create thread fail. task:"));
    EXPECT_EQ(runs, 0);
}

TEST(TimerTaskQueueTest, MillisecondClockAndStopwatchFollowTheManualClock) {
    win::ScopedManualClock clock(kStart);
    unsigned int before = Timer::nowMs();
    clock->Advance(1234);
    // Unsigned subtraction gives the right distance even if the millisecond value wraps between
    // the two readings.
    EXPECT_EQ(Timer::nowMs() - before, 1234u);
    Timer::MsStopwatch watch;
    clock->Advance(50);
    EXPECT_EQ(watch.elapsed(), 50u);
    // restart returns the new start time. The clock moves only on Advance, so exact equality can
    // be checked.
    EXPECT_EQ(watch.restart(), Timer::nowMs());
    EXPECT_EQ(watch.elapsed(), 0u);
}

TEST(TimerTaskQueueTest, StopDisablesEveryAsyncTaskNotOnlyTheLast) {
    win::ScopedManualClock clock(kStart);
    onair_test::LogCapture log;
    Timer::TaskTimerQueue queue(9);
    ASSERT_TRUE(queue.start());
    std::vector<std::shared_ptr<Timer::DispTimerTask>> tasks;
    Runs runs;
    for (int i = 0; i < 3; ++i) {
        auto task = std::make_shared<Timer::DispTimerTask>(1000);
        task->body = [&](int) { runs.Add(); };
        queue.AsyncTask(task);
        tasks.push_back(task);
    }
    queue.stop();
    // Checked before time moves on, so the tasks were disabled by stop() itself and not by the
    // join.
    for (size_t i = 0; i < tasks.size(); ++i) EXPECT_FALSE(tasks[i]->isEnabled()) << i;
    // Each task thread ends after its current wait and one more run, so the queue joins them all.
    std::thread stopper([&] { queue.stopAndJoin(); });
    while (!log.Contains("binit = 0 over")) {
        clock->WaitForBlocked(1, 50);
        clock->Advance(500);
    }
    stopper.join();
    // No time had passed before the stop, so each of the three tasks contributes just its one
    // remaining run.
    EXPECT_EQ(runs.Get().size(), tasks.size());
}

TEST(TimerTaskQueueTest, OlderDelayedTaskRunsOnceAfterItsDelay) {
    win::ScopedManualClock clock(kStart);
    auto task = std::make_shared<DispTask>(120);
    Runs runs;
    task->body = [&](int) { runs.Add(); };
    std::thread t([task] { task->run(); });
    // Steps of 50 ms pass the 120 ms delay at the third one, so the run is recorded at 150.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(clock->WaitForBlocked(1));
        clock->Advance(50);
    }
    t.join();
    EXPECT_EQ(runs.Get(), std::vector<uint64_t>{150});
    EXPECT_FALSE(task->body);
    DispTask zero(0);
    int zeroRuns = 0;
    zero.body = [&](int) { ++zeroRuns; };
    // With a delay of zero, run() returns without calling the body.
    zero.run();
    EXPECT_EQ(zeroRuns, 0);
}

TEST(TimerTaskQueueTest, OlderQueueRunsListedTasksAtItsPolls) {
    win::ScopedManualClock clock(kStart);
    onair_test::LogCapture log;
    TaskQueue queue(9);
    ASSERT_TRUE(queue.start());
    auto task = std::make_shared<DispTask>(1);
    std::atomic<int> runs{0};
    task->body = [&](int) { runs.fetch_add(1); };
    queue.AddTask(task);
    // The body runs on the queue's thread at one of its polls, so the clock is stepped until the
    // atomic counter shows it.
    while (runs.load() == 0) {
        ASSERT_TRUE(clock->WaitForBlocked(2));
        clock->Advance(100);
    }
    EXPECT_TRUE(log.Contains("handle tash:0x"));
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        queue.stopAndJoin();
        done = true;
    });
    while (!done.load()) {
        clock->WaitForBlocked(1, 50);
        clock->Advance(100);
    }
    stopper.join();
}

TEST(TimerTaskQueueTest, ListedTaskThatThrowsLogsThePlaceThatAddedIt) {
    win::ScopedManualClock clock(kStart);
    onair_test::LogCapture log;
    Timer::TaskTimerQueue queue(5);
    ASSERT_TRUE(queue.start());
    auto task = std::make_shared<Timer::DispTimerTask>(1000);
    task->body = [](int) { throw std::runtime_error("listed task failed"); };
    // The expected text names the line right below, so this statement and AddTask must stay on
    // adjacent lines.
    const std::string place = "TimerTaskQueueTest.cpp:" + std::to_string(__LINE__ + 1);
    queue.AddTask(task);
    while (!log.Contains(place)) {
        ASSERT_TRUE(clock->WaitForBlocked(1));
        clock->Advance(500);
    }
    // The exception does not escape the queue's thread; its message is logged along with the
    // place.
    EXPECT_TRUE(log.Contains("listed task failed"));
    queue.stopAndJoin();  // wakes the join thread's poll at once
}

}  // namespace
