// Owned worker threads: every started thread is joined by Join, Stop or destruction, and Stop ends the jobs that
// check for it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>

#include "support/ThreadCount.h"
#include "win/DebugOutput.h"
#include "win/Process.h"
#include "win/ThreadGroup.h"

namespace {

// A gate jobs wait at until the test opens it.
class Gate {
public:
    void Open() {
        {
            // The flag changes under the mutex so that a job which has just found it false cannot
            // miss the notification before it sleeps.
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }
    void Pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        // Testing the flag covers spurious wake-ups and lets a job that arrives after the opening
        // pass at once. The gate never closes again.
        cv_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

TEST(ThreadGroup, JoinWaitsForEveryJobAndLeavesNoThread) {
    // Taken before the group exists, so the later comparison shows whether any of its threads is
    // left.
    const size_t before = test_support::BaselineThreadCount();
    win::ThreadGroup group("tg-join");
    Gate gate;
    std::atomic<int> ran{0};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(group.Start([&] {
            gate.Pass();
            ran.fetch_add(1);
        }));
    // All five jobs are held at the gate, so none can have ended and the count is exact. The gate
    // must open before Join, or Join would wait for ever.
    EXPECT_EQ(group.Running(), 5u);
    gate.Open();
    group.Join();
    EXPECT_EQ(ran.load(), 5);
    EXPECT_EQ(group.Running(), 0u);
    EXPECT_EQ(test_support::WaitForThreadCount(before), before);
    EXPECT_TRUE(group.Start([&] { ran.fetch_add(1); }));  // still usable after a join
    group.Join();
    EXPECT_EQ(ran.load(), 6);
}

TEST(ThreadGroup, StopEndsJobsThatCheckItAndRefusesNewOnesUntilRestart) {
    const size_t before = test_support::BaselineThreadCount();
    auto group = std::make_unique<win::ThreadGroup>("tg-stop");
    std::atomic<bool> started{false};
    // The job reports that it runs before it starts polling, and the test waits for that, so Stop
    // meets a job already at work and not one still to begin.
    ASSERT_TRUE(group->Start([&] {
        started = true;
        while (!group->StopRequested()) std::this_thread::yield();
    }));
    while (!started.load()) std::this_thread::yield();
    group->Stop();
    EXPECT_EQ(group->Running(), 0u);
    // A stopped group refuses jobs, even though none is running, until Restart.
    EXPECT_FALSE(group->Start([] {}));
    group->Restart();
    std::atomic<bool> ran{false};
    EXPECT_TRUE(group->Start([&] { ran = true; }));
    group.reset();  // destruction joins
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(test_support::WaitForThreadCount(before), before);
}

TEST(ThreadGroup, JoinFromAJobWaitsForTheOthersOnly) {
    win::ThreadGroup group("tg-self");
    Gate gate;
    std::atomic<bool> otherDone{false};
    std::atomic<bool> joined{false};
    ASSERT_TRUE(group.Start([&] {
        gate.Pass();
        otherDone = true;
    }));
    // This job opens the gate itself and then joins, so the first job can finish only while or
    // before this Join waits. Had Join returned without waiting for it, otherDone could still be
    // false and the last check would fail.
    ASSERT_TRUE(group.Start([&] {
        gate.Open();
        group.Join();  // never waits for its own thread
        joined = otherDone.load();
    }));
    // The test thread joins too, while a job may be inside its own Join; both calls must return.
    group.Join();
    EXPECT_TRUE(joined.load());
}

TEST(ThreadGroup, AdoptedThreadIsJoinedWithTheGroup) {
    const size_t before = test_support::BaselineThreadCount();
    {
        win::ThreadGroup group("tg-adopt");
        std::atomic<bool> ran{false};
        // The thread is started outside the group and handed over, after which the group's Join
        // covers it like one of its own.
        group.Adopt(win::StartThread([&] { ran = true; }));
        group.Join();
        EXPECT_TRUE(ran.load());
    }
    EXPECT_EQ(test_support::WaitForThreadCount(before), before);
}

TEST(ThreadGroup, FailedThreadStartRunsNothing) {
    win::ThreadGroup group("tg-fail");
    std::atomic<bool> ran{false};
    // Scripts one failed start. The job is neither run nor counted, so Running stays 0 and Join
    // has nothing to wait for.
    win::test::FailNextThreadStarts(1);
    EXPECT_FALSE(group.Start([&] { ran = true; }));
    EXPECT_EQ(group.Running(), 0u);
    group.Join();
    EXPECT_FALSE(ran.load());
}

TEST(ThreadGroup, ThrowingJobIsReportedWithThePlaceThatStartedIt) {
    // Made before the job starts, so that the report of its exception is caught.
    win::DebugOutputCapture capture;
    win::ThreadGroup group("tg-throw");
    // The report names the line of the Start call, which has to be the line directly after this
    // one. Anything put between the two breaks the match.
    const int line = __LINE__ + 1;
    ASSERT_TRUE(group.Start([] { throw std::runtime_error("boom"); }));
    // Joining first makes sure the job has thrown and its report is written before the strings are
    // read.
    group.Join();
    ASSERT_EQ(capture.Strings().size(), 1u);
    const std::wstring text = capture.Strings()[0];
    const std::wstring where = L"ThreadGroupTest.cpp:" + std::to_wstring(line);
    EXPECT_NE(text.find(where), std::wstring::npos);
    EXPECT_NE(text.find(L"boom"), std::wstring::npos);
}

}  // namespace
