// A layer's hub: the callback thread's order, draining (held completions excepted), and reset.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "FakeParty.h"
#include "hub/Hub.h"

namespace {

using Lines = std::vector<std::string>;

// Makes the timing of a layer's callback thread and hub predictable. A mutex held by the test
// blocks the running task, so what is queued behind it is known, and WaitIdle or Drain marks the
// point from which results may be compared. The thread is tried alone first, then through Hub,
// whose controls can hold completions back and whose reset also covers the router.
TEST(CallbackThreadTest, TasksRunOneAtATimeInPostingOrderAndTasksPostedByATaskRunLast) {
    hub::CallbackThread thread;
    std::mutex mutex;
    Lines order;
    auto note = [&](std::string s) {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(std::move(s));
    };
    std::mutex gate;
    std::unique_lock<std::mutex> closed(gate);  // the first task runs only once the second is queued
    thread.Post([&] {
        std::lock_guard<std::mutex> wait(gate);
        note("first");
        thread.Post([&] { note("posted by first"); });
    });
    thread.Post([&] { note("second"); });
    closed.unlock();
    ASSERT_TRUE(thread.WaitIdle(10'000));
    EXPECT_EQ((Lines{"first", "second", "posted by first"}), order);
}

TEST(CallbackThreadTest, StopLetsTheRunningTaskFinishAndDropsTheQueuedAndLaterOnes) {
    hub::CallbackThread thread;
    std::mutex gate;
    std::unique_lock<std::mutex> closed(gate);
    std::atomic<int> ran{0};
    std::atomic<bool> started{false};
    thread.Post([&] {
        started = true;
        std::lock_guard<std::mutex> wait(gate);
        ++ran;
    });
    // Serves as a sign of life for the queued task: once the test gives up its own reference, the
    // closure is the sole owner, and the weak pointer expires when the closure is destroyed.
    auto queued = std::make_shared<int>(0);
    std::weak_ptr<int> queuedAlive = queued;
    thread.Post([&ran, queued] { ran += 10; });
    queued.reset();
    // Without this wait Stop could find the first task still queued and drop it too, leaving the
    // count at 0.
    while (!started) {
        std::this_thread::yield();
    }
    // Stop waits for the running task, which waits for the gate held here, so calling it on this
    // thread would deadlock.
    std::thread stopper([&] { thread.Stop(); });
    while (!queuedAlive.expired()) {  // Stop dropped the queued task while the first one still runs
        std::this_thread::yield();
    }
    closed.unlock();
    stopper.join();
    thread.Post([&] { ran += 100; });
    EXPECT_TRUE(thread.WaitIdle(10'000));
    // The steps tell the tasks apart: 11 would mean the queued task ran, 101 the one posted after
    // Stop.
    EXPECT_EQ(1, ran.load());
}

TEST(CallbackThreadTest, ThreadStartsWithTheFirstPostAndAHaltLeavesNoneUntilTheNextPost) {
    hub::CallbackThread thread;
    EXPECT_FALSE(thread.Running());
    std::atomic<int> ran{0};
    thread.Post([&] { ++ran; });
    ASSERT_TRUE(thread.WaitIdle(10'000));
    EXPECT_TRUE(thread.Running());
    thread.Halt();
    EXPECT_FALSE(thread.Running());
    // After a Halt a post starts the thread again; after the Stop below a post is ignored, so the
    // count stays at 2.
    thread.Post([&] { ++ran; });
    ASSERT_TRUE(thread.WaitIdle(10'000));
    EXPECT_EQ(2, ran.load());
    thread.Stop();
    thread.Post([&] { ++ran; });
    EXPECT_FALSE(thread.Running());
    EXPECT_EQ(2, ran.load());
}

TEST(HubTest, DrainWaitsForQueuedCompletionsButNotHeldOnes) {
    hub::Hub hub("test");
    std::atomic<int> ran{0};
    hub::TestControls::CallSteps steps;
    steps.complete = [&](const hub::Outcome&) { ++ran; };
    hub.Controls().Hold("held");
    for (int i = 0; i < 100; ++i) {
        // Every tenth call, 0 to 90, is held: 10 held and 90 free. A held call still returns 0 at
        // once; only its completion waits for Release.
        ASSERT_EQ(0, hub.Controls().RunCall(i % 10 == 0 ? "held" : "free", {}, steps));
    }
    ASSERT_TRUE(hub.Drain());
    EXPECT_EQ(90, ran.load());
    hub.Controls().Release();
    ASSERT_TRUE(hub.Drain());
    EXPECT_EQ(100, ran.load());
}

TEST(HubTest, DrainOnTheCallbackThreadAnswersFalse) {
    hub::Hub hub("test");
    // -1 would mean the task never ran. Inside the task Drain must refuse, as the thread would
    // otherwise wait for itself.
    std::atomic<int> answer{-1};
    hub.Thread().Post([&] { answer = hub.Drain() ? 1 : 0; });
    ASSERT_TRUE(hub.Drain());
    EXPECT_EQ(0, answer.load());
}

TEST(HubTest, ResetForgetsScriptsRecordsPartiesAndRooms) {
    hub::Hub hub("test");
    hub_test::FakeParty party;
    ASSERT_EQ(hub::Result::kOk, hub.Router().SignIn(party, "p"));
    ASSERT_EQ(hub::Result::kOk, hub.Router().Join(party, "r"));
    hub.Controls().ScriptReturn("x", 1);
    hub.Controls().Record("y", {});
    hub.Reset();
    EXPECT_TRUE(hub.Router().Members("r").empty());
    EXPECT_FALSE(hub.Router().StateOf(party).signedIn);
    EXPECT_TRUE(hub.Controls().Calls().empty());
    // The script would have made this call return 1; 0 is what an unscripted call gives.
    EXPECT_EQ(0, hub.Controls().RunCall("x", {}, {}));
    EXPECT_EQ("test", hub.Layer());
}

}  // namespace
