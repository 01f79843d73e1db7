// The SDK's worker-thread base: start, stop, posted messages and the message wait.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/LibraryThreads.h"
#include "libVkLiveSdk/VKLiveThread.h"
#include "win/Clock.h"

using NS_VelkanliveSdk::VKLiveThread;

namespace {

constexpr win::UINT kWork = 1526;

// A worker that records what its wait answers until told to stop.
class Worker : public VKLiveThread {
public:
    int Run() override {
        runs.fetch_add(1);
        win::MSG msg;
        for (;;) {
            int r = waitMessage(win::INFINITE, &msg);
            if (r == 0) break;
            if (r == 1 && msg.message == kWork) {
                lastParam.store(static_cast<int>(msg.wParam));
                got.fetch_add(1);
            }
        }
        return 7;
    }
    std::atomic<int> runs{0};
    std::atomic<int> got{0};
    std::atomic<int> lastParam{0};
};

template <typename F>
bool Eventually(F cond) {
    for (int i = 0; i < 4000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(VKLiveThreadTest, StartTwiceRunsOneThreadAndAnImmediatePostArrives) {
    Worker worker;
    EXPECT_FALSE(worker.IsRunning());
    ASSERT_TRUE(worker.Start(true, nullptr));
    EXPECT_TRUE(worker.Start(true, nullptr));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_NE(worker.GetThreadId(), 0u);
    EXPECT_TRUE(VKLiveThread::postThreadMessage(&worker, kWork, 42, 0));
    ASSERT_TRUE(Eventually([&] { return worker.got.load() == 1; }));
    EXPECT_EQ(worker.lastParam.load(), 42);
    EXPECT_EQ(worker.runs.load(), 1);
    int code = 0;
    EXPECT_TRUE(worker.GetExitCode(&code));
    EXPECT_EQ(code, VKLiveThread::kStillActive);
    worker.Stop();  // from another thread: ends the waiting Run at once
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.GetThreadId(), 0u);
    EXPECT_FALSE(VKLiveThread::postThreadMessage(&worker, kWork, 1, 0));
}

// A worker whose Run reports the answers of single waits to the test.
class Prober : public VKLiveThread {
public:
    int Run() override {
        win::MSG msg;
        results[0] = waitMessage(10, &msg);  // empty queue: time-out
        step.store(1);
        while (step.load() != 2) {
        }
        results[1] = waitMessage(5000, &msg);  // a message
        message = msg.message;
        param = static_cast<int>(msg.lParam);
        results[2] = waitMessage(5000, &msg);  // WM_QUIT
        results[3] = waitMessage(10, nullptr);
        step.store(3);
        while (!stopRequested()) {
        }
        results[4] = waitMessage(10, &msg);  // after Stop set the flag
        return 3;
    }
    std::atomic<int> step{0};
    int results[5] = {-1, -1, -1, -1, -1};
    win::UINT message = 0;
    int param = 0;
};

TEST(VKLiveThreadTest, WaitMessageAnswers) {
    win::ScopedManualClock clock;
    Prober prober;
    ASSERT_TRUE(prober.Start(true, nullptr));
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(10);
    ASSERT_TRUE(Eventually([&] { return prober.step.load() == 1; }));
    win::PostThreadMessage(prober.GetThreadId(), kWork, 5, 6);
    win::PostThreadMessage(prober.GetThreadId(), win::WM_QUIT, 0, 0);
    prober.step.store(2);
    ASSERT_TRUE(clock->WaitForBlocked(1));  // the 10 ms wait on an empty queue
    clock->Advance(10);
    ASSERT_TRUE(Eventually([&] { return prober.step.load() == 3; }));
    prober.Stop();
    EXPECT_EQ(prober.results[0], 2);
    EXPECT_EQ(prober.results[1], 1);
    EXPECT_EQ(prober.message, kWork);
    EXPECT_EQ(prober.param, 6);
    EXPECT_EQ(prober.results[2], 0);
    EXPECT_EQ(prober.results[3], 2);
    EXPECT_EQ(prober.results[4], 0);
}

TEST(VKLiveThreadTest, ExitCodeAfterRunReturnsAndSuspendIsRefused) {
    VKLiveThread base;  // Run returns 0 at once
    ASSERT_TRUE(base.Start(false, nullptr));
    int code = -1;
    ASSERT_TRUE(Eventually([&] { return base.GetExitCode(&code) && code == 0; }));
    EXPECT_TRUE(base.IsRunning());  // until Stop
    EXPECT_EQ(base.Suspend(), VKLiveThread::kFailed);
    EXPECT_EQ(base.Resume(), VKLiveThread::kFailed);
    base.Stop();
    EXPECT_FALSE(base.GetExitCode(&code));
    // Stop without a thread only logs and posts to thread 0.
    base.Stop();
}

class SelfDeleting : public VKLiveThread {
public:
    explicit SelfDeleting(std::atomic<bool>* deleted) : deleted_(deleted) {}
    ~SelfDeleting() override { deleted_->store(true); }
    int Run() override { return 1; }

private:
    std::atomic<bool>* deleted_;
};

TEST(VKLiveThreadTest, AutoDeleteObjectDeletesItselfWhenRunReturns) {
    std::atomic<bool> deleted{false};
    auto* object = new SelfDeleting(&deleted);
    object->setValue(1);
    ASSERT_TRUE(object->Start(false, nullptr));
    ASSERT_TRUE(Eventually([&] { return deleted.load(); }));
    // The thread was the library's before the object went: joining the library's group waits for its end, so the
    // thread no longer runs when the test ends.
    VKLIVE_COMMON::LibraryThreads().Join();
}

TEST(VKLiveThreadTest, RunObjectParameterRunsThatObject) {
    Worker runObject;
    VKLiveThread owner;
    ASSERT_TRUE(owner.Start(true, &runObject));
    ASSERT_TRUE(VKLiveThread::postThreadMessage(&owner, kWork, 9, 0));
    ASSERT_TRUE(Eventually([&] { return runObject.got.load() == 1; }));
    win::PostThreadMessage(owner.GetThreadId(), win::WM_QUIT, 0, 0);
    owner.Stop();
    EXPECT_EQ(runObject.runs.load(), 1);
}

TEST(VKLiveThreadTest, PriorityNormalIsAccepted) {
    Worker worker;
    EXPECT_FALSE(worker.SetPriority(0));  // no thread yet
    ASSERT_TRUE(worker.Start(true, nullptr));
    EXPECT_TRUE(worker.SetPriority(-1));
    worker.Stop();
}

}  // namespace
