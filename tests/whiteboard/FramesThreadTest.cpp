// The render worker on the manual clock: pacing, dropping, stopping and restarting.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "FramesThread.h"
#include "win/Clock.h"

using VKLiveWbss::FramesThread;

namespace {

// A job that blocks until released, so a test knows a job is running.
class Gate {
public:
    // The job captures this, so the Gate has to outlive its run. Both flags only ever turn true,
    // so a job run after Open returns without blocking.
    FramesThread::Job Job() {
        return [this] {
            std::unique_lock<std::mutex> lock(m_);
            entered_ = true;
            cv_.notify_all();
            // Waiting releases m_, which is what lets WaitEntered and Open in while the job
            // blocks. One condition variable serves both waits, hence notify_all and the
            // predicates.
            cv_.wait(lock, [this] { return open_; });
        };
    }
    void WaitEntered() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return entered_; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool open_ = false;
};

TEST(FramesThread, FortyPostsWhileAJobRunsLeaveTheNewest26) {
    win::ScopedManualClock clock;
    FramesThread worker;
    Gate gate;
    std::vector<int> ran;
    std::mutex ranMutex;
    worker.Start();
    worker.Post(gate.Job());
    // The gate job must have left the queue before the posts begin, or it would count as waiting
    // itself and could be dropped. With 0 to 39 posted and 26 kept, the 14 oldest (0 to 13) go and
    // the first to run is 14.
    gate.WaitEntered();
    for (int i = 0; i < 40; ++i)
        worker.Post([&, i] {
            std::lock_guard<std::mutex> lock(ranMutex);
            ran.push_back(i);
        });
    EXPECT_EQ(worker.WaitingCount(), 26u);
    gate.Open();
    // Each job is followed by a 66 ms pause on the clock.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(ranMutex);
            if (ran.size() >= 26) break;
        }
        // Time moves only when a thread is already blocked on the clock, so each advance ends a
        // pause that has begun.
        if (clock->BlockedCount() > 0) clock->Advance(FramesThread::kPauseMs);
        std::this_thread::yield();
    }
    worker.Stop();
    worker.WaitIdle();
    std::lock_guard<std::mutex> lock(ranMutex);
    ASSERT_EQ(ran.size(), 26u);
    EXPECT_EQ(ran.front(), 14);
    EXPECT_EQ(ran.back(), 39);
}

TEST(FramesThread, StopDropsWaitingJobsWhileTheRunningOneFinishes) {
    win::ScopedManualClock clock;
    FramesThread worker;
    Gate gate;
    std::atomic<int> ran{0};
    worker.Start();
    worker.Post(gate.Job());
    gate.WaitEntered();
    for (int i = 0; i < 5; ++i) worker.Post([&] { ++ran; });
    worker.Stop();
    // Checked while the gate job is still blocked: Stop itself empties the queue, without waiting
    // for the running job to end.
    EXPECT_EQ(worker.WaitingCount(), 0u);
    gate.Open();
    worker.WaitIdle();
    EXPECT_EQ(ran.load(), 0);
}

TEST(FramesThread, StartWhileRunningStartsNothing) {
    win::ScopedManualClock clock;
    FramesThread worker;
    worker.Start();
    worker.Start();
    EXPECT_EQ(worker.LiveThreads(), 1);
    EXPECT_TRUE(worker.Running());
}

TEST(FramesThread, StopThenStartNeverRunsTwoJobsAtOnce) {
    win::ScopedManualClock clock;
    FramesThread worker;
    Gate gate;
    std::atomic<int> inside{0}, most{0}, ran{0};
    auto counted = [&] {
        int now = ++inside;
        int prev = most.load();
        // Raises most to now unless it is already as high. A failed exchange reloads prev, so the
        // loop ends once another thread has stored an equal or larger value.
        while (now > prev && !most.compare_exchange_weak(prev, now)) {
        }
        ++ran;
        --inside;
    };
    worker.Start();
    worker.Post([&, job = gate.Job()] {
        ++inside;
        // A plain load and store is enough because counted is posted only after WaitEntered
        // returns, and the gate opens for that only after this line.
        most = std::max(most.load(), inside.load());
        job();
        --inside;
    });
    gate.WaitEntered();
    worker.Stop();
    worker.Start();  // the old thread still runs its job
    worker.Post(counted);
    EXPECT_EQ(ran.load(), 0);
    gate.Open();
    while (ran.load() == 0) std::this_thread::yield();
    // If the restarted worker had taken counted while the gate job was held, inside would have
    // reached 2 and most would keep it.
    EXPECT_EQ(most.load(), 1);
    worker.Stop();
}

TEST(FramesThread, JobPostedBeforeTheFirstStartRunsAfterIt) {
    win::ScopedManualClock clock;
    FramesThread worker;
    std::atomic<int> ran{0};
    worker.Post([&] { ++ran; });
    EXPECT_EQ(worker.WaitingCount(), 1u);
    worker.Start();
    while (ran.load() == 0) std::this_thread::yield();
    EXPECT_EQ(ran.load(), 1);
}

TEST(FramesThread, StopCutsThePauseShort) {
    win::ScopedManualClock clock;
    FramesThread worker;
    std::atomic<int> ran{0};
    worker.Start();
    worker.Post([&] { ++ran; });
    ASSERT_TRUE(clock->WaitForBlocked(1));  // pausing after the job
    // The clock is never advanced in this test, so only Stop can end the pause and let the thread
    // count fall to 0.
    worker.Stop();
    while (worker.LiveThreads() != 0) std::this_thread::yield();
    EXPECT_EQ(ran.load(), 1);
}

}  // namespace
