/*
 * Tests the thread service through the ITrd interface: posting, sending, claiming and freeing
 * thread names, starting named threads and unloading. The thread that runs a test plays the UI
 * thread, so a task posted to it runs when the test pumps its messages. Tests that need threads 1
 * and 2 at work load the modules first; others leave the service unloaded and let a std::thread
 * take a name, which gives them control over whether its messages are taken. Promises, futures and
 * atomics bring results back across threads, and states without a signal are polled by a bounded
 * pump.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "Service/Thread/ThreadService.h"
#include "TrdTestSupport.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "pool/StPool.h"
#include "src/LogCapture.h"
#include "src/Service/Doubles/FakeApp.h"
#include "win/DebugOutput.h"
#include "win/Message.h"
#include "win/Window.h"

namespace {

using trdtest::PumpUntil;

class ThreadServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the service is fetched, so a window that the service creates and leaves
        // behind shows as a difference in TearDown.
        windowsBefore_ = win::test::WindowCount();
        trd_ = Get<ITrd>();
        ASSERT_NE(trd_, nullptr);
    }
    void TearDown() override {
        // The modules go first, because the window check below is about what remains after they
        // are freed.
        ModuleManager::Free();
        // Puts the log's ids for names 0 to 3 back to 0, so that none set during this test carries
        // into the next.
        for (int name = 0; name < 4; ++name) SetLogThreadId(name, 0);
        EXPECT_EQ(win::test::WindowCount(), windowsBefore_);
    }
    // Loads every module and waits until the named threads 1 and 2 take posts.
    void LoadAndWaitForNamedThreads() {
        ModuleManager::LoadAll();
        // A post with a null task is a probe: it answers false until the thread has registered its
        // name, which happens asynchronously after the load.
        ASSERT_TRUE(PumpUntil([&] { return trd_->Post(ITrd::kDbThread, nullptr, nullptr); }));
        ASSERT_TRUE(PumpUntil([&] { return trd_->Post(ITrd::kAvThread, nullptr, nullptr); }));
    }
    // Gives access to Pool, Load and UnLoad. The tests rely on this being the same object as trd_,
    // since they unload here and then check the effect through trd_.
    ThreadService* Service() { return ThreadService::Create(); }

    // Declared before the registrars, so it is constructed ahead of them and destroyed after them.
    ModuleManager::TestScope scope_;
    ModuleRegistrar<FakeApp> appRow_;
    ModuleRegistrar<ThreadService> trdRow_;
    ITrd* trd_ = nullptr;
    size_t windowsBefore_ = 0;
};

TEST_F(ThreadServiceTest, PostsToANamedThreadRunThereInPostingOrderAndLogAsItsName) {
    LoadAndWaitForNamedThreads();
    win::DebugOutputCapture capture;
    std::mutex mutex;
    std::vector<intptr_t> order;
    std::vector<uint32_t> threads;
    std::promise<void> done;
    // The index travels as the pointer argument, so each task reports its own place in the posting
    // order: 0 first, 99 last.
    for (intptr_t i = 0; i < 100; ++i) {
        ASSERT_TRUE(trd_->Post(
            ITrd::kDbThread,
            [&](void* arg) {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(reinterpret_cast<intptr_t>(arg));
                threads.push_back(win::GetCurrentThreadId());
                if (order.size() == 100) {
                    // Logging comes before set_value, so the test thread reads the capture only
                    // after this call has returned.
                    WriteLog(1, __FILE__, __LINE__, "Db::Task", nullptr, nullptr, "done");
                    done.set_value();
                }
            },
            reinterpret_cast<void*>(i)));
    }
    done.get_future().wait();
    // The last task sets the promise while it still holds the mutex. Taking the mutex here waits
    // until that task has let go of it and of the vectors.
    std::lock_guard<std::mutex> lock(mutex);
    for (intptr_t i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    for (uint32_t t : threads) {
        EXPECT_EQ(t, threads[0]);
        EXPECT_NE(t, win::GetCurrentThreadId());
    }
    auto strings = capture.Strings();
    ASSERT_FALSE(strings.empty());
    EXPECT_NE(base::WideToUtf8(strings[0]).find("[T_DB][INFO][Db::Task] done"), std::string::npos);

    // Thread 0 is the loading thread; its posts run when it takes messages.
    bool ranOnUi = false;
    ASSERT_TRUE(trd_->Post(
        ITrd::kUiThread, [&](void*) { ranOnUi = true; }, nullptr));
    // Posting to one's own thread queues the task instead of calling it, so nothing has run before
    // the pump below.
    EXPECT_FALSE(ranOnUi);
    EXPECT_TRUE(PumpUntil([&] { return ranOnUi; }));
}

TEST_F(ThreadServiceTest, PostsToUnregisteredThreadsAnswerFalseAndRunNothing) {
    // Not loaded: no thread registered, no pool.
    bool ran = false;
    auto task = [&](void*) { ran = true; };
    for (auto name : {ITrd::kUiThread, ITrd::kDbThread, ITrd::kAvThread, ITrd::kPoolThread}) {
        EXPECT_FALSE(trd_->Post(name, task, nullptr)) << name;
        EXPECT_FALSE(trd_->Send(name, task, nullptr)) << name;
        EXPECT_FALSE(trd_->QuitThread(name)) << name;
        EXPECT_FALSE(trd_->UnregThread(name)) << name;
    }
    // Gives a task that was queued in spite of the false answer its chance to run, so the check
    // below covers more than the return values.
    trdtest::PumpOnce();
    EXPECT_FALSE(ran);
}

TEST_F(ThreadServiceTest, SendRunsSynchronouslyAndIsRefusedForThePool) {
    LoadAndWaitForNamedThreads();
    uint32_t ranOn = 0;
    EXPECT_TRUE(trd_->Send(
        ITrd::kUiThread, [&](void*) { ranOn = win::GetCurrentThreadId(); }, nullptr));
    // No messages were pumped in between, so the task was called directly inside Send.
    EXPECT_EQ(ranOn, win::GetCurrentThreadId());  // at once, on its own thread

    // The value stored is the one behind the argument pointer, not the id of thread 2. Passing the
    // address of a local works because Send returns after the task has finished.
    std::atomic<uint32_t> avThread{0};
    EXPECT_TRUE(trd_->Send(
        ITrd::kAvThread, [&](void* arg) { avThread = *static_cast<uint32_t*>(arg); }, &ranOn));
    EXPECT_EQ(avThread.load(), ranOn);  // ran before Send answered

    bool ran = false;
    // Send waits for its task, and the pool refuses that form; a post to the same name is accepted
    // below.
    EXPECT_FALSE(trd_->Send(
        ITrd::kPoolThread, [&](void*) { ran = true; }, nullptr));
    EXPECT_FALSE(ran);

    std::promise<uint32_t> poolThread;
    EXPECT_TRUE(trd_->Post(
        ITrd::kPoolThread, [&](void*) { poolThread.set_value(win::GetCurrentThreadId()); }, nullptr));
    EXPECT_NE(poolThread.get_future().get(), win::GetCurrentThreadId());
}

TEST_F(ThreadServiceTest, RegisteringATakenNameKeepsTheFirstAndStartingOneCallsBack) {
    LoadAndWaitForNamedThreads();
    std::atomic<uint32_t> other{0};
    // A second thread claims the UI name and is joined before the post, so the task below shows
    // who owns the name after the refused attempt.
    std::thread([&] {
        other = win::GetCurrentThreadId();
        EXPECT_FALSE(trd_->RegThread(ITrd::kUiThread));
    }).join();
    uint32_t ranOn = 0;
    ASSERT_TRUE(trd_->Post(
        ITrd::kUiThread, [&](void*) { ranOn = win::GetCurrentThreadId(); }, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return ranOn != 0; }));
    EXPECT_EQ(ranOn, win::GetCurrentThreadId());

    // The counts are compared around the call to show that asking for a taken name puts no work
    // into the pool.
    const stpool_counts before = stpool_get_counts(Service()->Pool());
    std::vector<std::pair<int, std::string>> results;
    trd_->CreateNamedThread(ITrd::kDbThread, [&](int code, std::string text) { results.push_back({code, text}); });
    // Read straight after the call without pumping, so the callback must have run before
    // CreateNamedThread returned.
    EXPECT_EQ(results, (std::vector<std::pair<int, std::string>>{{1, "already reg"}}));
    const stpool_counts after = stpool_get_counts(Service()->Pool());
    EXPECT_EQ(after.queued, before.queued);
    EXPECT_EQ(after.running, before.running);
    trd_->CreateNamedThread(ITrd::kDbThread, nullptr);  // an empty callback is skipped
}

TEST_F(ThreadServiceTest, StartingAFreeNameRegistersItOnAPoolThread) {
    // Loaded, with thread 2 quit and unregistered, then started again through the service.
    LoadAndWaitForNamedThreads();
    ASSERT_TRUE(trd_->QuitThread(ITrd::kAvThread));
    // The quit takes effect asynchronously. The probe turns false once the name is free, and
    // starting it earlier could answer "already reg".
    ASSERT_TRUE(PumpUntil([&] { return !trd_->Post(ITrd::kAvThread, nullptr, nullptr); }));
    std::promise<std::pair<int, std::string>> started;
    trd_->CreateNamedThread(ITrd::kAvThread, [&](int code, std::string text) { started.set_value({code, text}); });
    EXPECT_EQ(started.get_future().get(), (std::pair<int, std::string>{0, ""}));
    // The success callback comes after the registration, so this post must be accepted at once,
    // without polling.
    EXPECT_TRUE(trd_->Post(ITrd::kAvThread, nullptr, nullptr));
}

// Both threads can be blocked in Send towards each other at the same time. Each must go on serving
// incoming sends while it waits, or neither would return.
TEST_F(ThreadServiceTest, TwoThreadsSendingToEachOtherBothFinish) {
    LoadAndWaitForNamedThreads();
    for (int round = 0; round < 20; ++round) {
        std::promise<bool> fromDb, fromAv;
        std::atomic<int> inner{0};
        trd_->Post(
            ITrd::kDbThread,
            [&](void*) {
                fromDb.set_value(trd_->Send(
                    ITrd::kAvThread, [&](void*) { ++inner; }, nullptr));
            },
            nullptr);
        trd_->Post(
            ITrd::kAvThread,
            [&](void*) {
                fromAv.set_value(trd_->Send(
                    ITrd::kDbThread, [&](void*) { ++inner; }, nullptr));
            },
            nullptr);
        // Waiting for both results also keeps the round's locals alive until both tasks are done
        // with them, since the tasks hold references.
        EXPECT_TRUE(fromDb.get_future().get());
        EXPECT_TRUE(fromAv.get_future().get());
        EXPECT_EQ(inner.load(), 2);
    }
    // Nested: thread 1 sends to 2, whose task sends back to 1 while 1 waits.
    std::promise<int> nested;
    trd_->Post(
        ITrd::kDbThread,
        [&](void*) {
            // This local sits on the stack of thread 1 and is written by the innermost task, which
            // runs on thread 1 while its outer Send is still waiting. The outer Send returns after
            // that, so 2 is read.
            int depth = 0;
            trd_->Send(
                ITrd::kAvThread,
                [&](void*) {
                    trd_->Send(
                        ITrd::kDbThread, [&](void*) { depth = 2; }, nullptr);
                },
                nullptr);
            nested.set_value(depth);
        },
        nullptr);
    EXPECT_EQ(nested.get_future().get(), 2);
}

// The modules are not loaded here, so name 2 is free for a thread that registers it and then takes
// no messages.
TEST_F(ThreadServiceTest, ASenderToAThreadThatUnregistersIsReleasedWithFalse) {
    std::promise<uint32_t> registered;
    std::promise<void> unregister;
    std::thread owner([&] {
        ASSERT_TRUE(trd_->RegThread(ITrd::kAvThread));
        registered.set_value(win::GetCurrentThreadId());
        unregister.get_future().wait();  // takes no messages
        EXPECT_TRUE(trd_->UnregThread(ITrd::kAvThread));
    });
    const uint32_t ownerTid = registered.get_future().get();
    bool ran = false;
    // Send blocks until it is answered, so it needs a thread of its own while the test arranges
    // the rest.
    std::future<bool> sent = std::async(std::launch::async, [&] {
        return trd_->Send(
            ITrd::kAvThread, [&](void*) { ran = true; }, nullptr);
    });
    // Waits until the send has reached the owner's queue. Unregistering earlier would test a
    // refused send instead of a released one.
    ASSERT_TRUE(PumpUntil([&] { return win::test::PendingMessageCount(ownerTid) == 1; }));
    // A posted task still queued when the thread unregisters is freed without running.
    ASSERT_TRUE(trd_->Post(
        ITrd::kAvThread, [&](void*) { ran = true; }, nullptr));
    unregister.set_value();
    owner.join();
    // Would block for good if unregistering left the sender waiting.
    const bool answer = sent.get();
    EXPECT_EQ(answer, ran);  // released with false, unless the owner ran it while its window went away
    EXPECT_FALSE(trd_->Post(ITrd::kAvThread, nullptr, nullptr));
}

TEST_F(ThreadServiceTest, UnloadEndsTheNamedThreadsDropsQueuedPoolTasksAndWaitsForRunningOnes) {
    LoadAndWaitForNamedThreads();
    // Kept in a local because Service()->Pool() is null after the unload, while the opener thread
    // still reads the counts during it.
    stpool_t* pool = Service()->Pool();
    ASSERT_NE(pool, nullptr);
    std::promise<void> open;
    // A shared future lets all 100 tasks wait on the one promise.
    std::shared_future<void> gate = open.get_future().share();
    std::atomic<int> running{0}, finished{0}, dropped{0};
    auto gated = [&](void*) {
        ++running;
        gate.wait();
        ++finished;
    };
    // Threads 1 and 2 hold two pool threads; 98 gated pool tasks take the rest of the pool's 100.
    trd_->Post(ITrd::kDbThread, gated, nullptr);
    trd_->Post(ITrd::kAvThread, gated, nullptr);
    for (int i = 0; i < 98; ++i) ASSERT_TRUE(trd_->Post(ITrd::kPoolThread, gated, nullptr));
    // 2 named threads and 98 pool tasks make 100, so no pool thread is left and the three tasks
    // posted next must stay queued.
    ASSERT_TRUE(PumpUntil([&] { return running == 100; }));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(trd_->Post(
            ITrd::kPoolThread, [&](void*) { ++dropped; }, nullptr));
    EXPECT_EQ(stpool_get_counts(pool).queued, 3);
    // A task posted to thread 0 and never taken is freed with its window.
    ASSERT_TRUE(trd_->Post(
        ITrd::kUiThread, [&](void*) { ++dropped; }, nullptr));

    // UnLoad blocks the test thread until the running tasks end, so another thread has to open the
    // gate. It waits up to about ten seconds for the queued count to fall from 3 to 0, checks that
    // posts are already refused, and then lets the tasks finish.
    std::thread opener([&] {
        // Once the unload has dropped the queued tasks, let the running ones finish.
        for (int i = 0; i < 10000 && stpool_get_counts(pool).queued != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(trd_->Post(ITrd::kUiThread, nullptr, nullptr));
        EXPECT_FALSE(trd_->Post(ITrd::kPoolThread, nullptr, nullptr));  // throttled
        open.set_value();
    });
    Service()->UnLoad();
    opener.join();
    EXPECT_EQ(finished.load(), 100);
    // Covers the three queued pool tasks and the untaken UI task: all four were discarded without
    // running.
    EXPECT_EQ(dropped.load(), 0);
    EXPECT_EQ(Service()->Pool(), nullptr);
    EXPECT_FALSE(trd_->Post(ITrd::kDbThread, nullptr, nullptr));
    EXPECT_FALSE(trd_->Post(ITrd::kAvThread, nullptr, nullptr));
    EXPECT_FALSE(trd_->Post(ITrd::kUiThread, nullptr, nullptr));
}

TEST_F(ThreadServiceTest, UnloadRightAfterLoadEndsNamedThreadsThatHaveNotRegisteredYet) {
    // The named threads start asynchronously; an unload that comes first must still end them (and not hang).
    for (int round = 0; round < 20; ++round) {
        Service()->Load();
        Service()->UnLoad();
        // Asked right after UnLoad returns, with no waiting: a named thread that registered late
        // would make this true. Repeating the round varies how far the threads get before the
        // unload.
        EXPECT_FALSE(trd_->Post(ITrd::kDbThread, nullptr, nullptr));
        EXPECT_FALSE(trd_->Post(ITrd::kAvThread, nullptr, nullptr));
    }
}

TEST_F(ThreadServiceTest, TaskThatThrowsLogsThePlaceThatPostedItAndTheThreadGoesOn) {
    LoadAndWaitForNamedThreads();
    LogCapture log;
    auto fail = [](void*) { throw std::runtime_error("task failed"); };
    // The expected place is the line directly below, so the post must stay there and fit on one
    // line. That is why the task is a separate lambda.
    const std::string poster = std::string("ThreadServiceTest.cpp:") + std::to_string(__LINE__ + 1);
    for (auto name : {ITrd::kDbThread, ITrd::kPoolThread}) ASSERT_TRUE(trd_->Post(name, fail, nullptr));
    std::promise<void> after;
    auto signal = [&](void*) { after.set_value(); };
    // Thread 1 runs posts in order, so this task runs after the failing one and shows that the
    // thread survived the exception.
    ASSERT_TRUE(trd_->Post(ITrd::kDbThread, signal, nullptr));
    after.get_future().wait();
    // The signal covers thread 1 alone; the pool task may fail later, so the second log entry is
    // polled for.
    ASSERT_TRUE(PumpUntil([&] { return log.Count(poster) == 2; })) << log.All();
    EXPECT_EQ(log.Count("threw: task failed"), 2u);
    auto sentFail = [](void*) { throw std::runtime_error("sent task failed"); };
    const std::string sender = std::string("ThreadServiceTest.cpp:") + std::to_string(__LINE__ + 1);
    // The answer is true although the task threw: it did run, and the exception ends in the log
    // instead of reaching the sender.
    EXPECT_TRUE(trd_->Send(ITrd::kAvThread, sentFail, nullptr));
    EXPECT_TRUE(log.Contains(sender)) << log.All();
}

TEST_F(ThreadServiceTest, PostedTaskDroppedWithItsThreadLogsThePlaceThatPostedIt) {
    LogCapture log;
    std::promise<void> registered;
    std::promise<void> unregister;
    std::thread owner([&] {
        ASSERT_TRUE(trd_->RegThread(ITrd::kAvThread));
        registered.set_value();
        unregister.get_future().wait();  // takes no messages
        EXPECT_TRUE(trd_->UnregThread(ITrd::kAvThread));
    });
    registered.get_future().wait();
    auto nothing = [](void*) {};
    const std::string poster = std::string("ThreadServiceTest.cpp:") + std::to_string(__LINE__ + 1);
    // The owner is blocked on a future, so this task is still queued when the name is given up.
    ASSERT_TRUE(trd_->Post(ITrd::kAvThread, nothing, nullptr));
    unregister.set_value();
    owner.join();
    // The owner has been joined, so whatever it logged while unregistering is already in the
    // capture.
    EXPECT_TRUE(log.Contains(poster)) << log.All();
    EXPECT_TRUE(log.Contains("was dropped without running"));
}

}  // namespace
