/*
 * Exercises the window message queue within and across threads: posting, sending, destroying,
 * quitting, peeking and the wake-ups of a sleeping loop. A window is made either on the test's own
 * thread with a ProcBox, whose function answers its messages, or on a LoopThread that runs a
 * message loop of its own. Promises and futures fix the order of steps between threads, while the
 * test counters for pending messages, windows and wakes reveal states that the message calls
 * themselves don't report.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "WinTestWindow.h"
#include "support/PollUntil.h"
#include "win/Clock.h"
#include "win/Message.h"
#include "win/PostTask.h"
#include "win/Window.h"
#include "win/XWindowSync.h"

namespace {

using namespace win;
using wintest::LoopThread;
using wintest::ProcBox;

// Waits (real time, bounded) until `pred` holds; for a state another thread reaches on its own.
template <typename Pred>
bool Eventually(Pred pred) {
    // 5000 sleeps of at least 1 ms bound the wait at five seconds or somewhat more; the call after
    // the loop still catches a state reached during the last sleep.
    for (int i = 0; i < 5000; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

TEST(MessageQueue, PostedMessagesRunOnTheOwnerThreadInPostingOrder) {
    std::mutex m;
    std::vector<WPARAM> seen;
    std::vector<DWORD> threads;
    std::promise<void> done;
    LoopThread loop([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg != WM_USER + 1) return 0;
        std::lock_guard<std::mutex> lock(m);
        seen.push_back(w);
        threads.push_back(GetCurrentThreadId());
        // 99 is the last value posted, so in posting order this releases the test thread once all
        // hundred have run. It is set under the lock, which the test thread takes too before it
        // reads the vectors.
        if (w == 99) done.set_value();
        return 0;
    });
    for (WPARAM i = 0; i < 100; ++i) ASSERT_EQ(PostMessage(loop.hwnd(), WM_USER + 1, i, 0), 1);
    done.get_future().wait();
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(seen.size(), 100u);
    for (WPARAM i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    for (DWORD t : threads) EXPECT_EQ(t, loop.tid());
    EXPECT_NE(loop.tid(), GetCurrentThreadId());
}

TEST(MessageQueue, DestroyRunsDestroyThenFinalMessageAndDropsQueuedOnes) {
    std::vector<UINT> seen;
    ProcBox box{[&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        seen.push_back(msg);
        return 0;
    }};
    HWND hwnd = wintest::MakeWindow(&box);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(IsWindow(hwnd), 1);
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, &pid), GetCurrentThreadId());
    EXPECT_NE(pid, 0u);
    ASSERT_EQ(PostMessage(hwnd, WM_USER, 1, 2), 1);

    // Another thread may neither destroy it nor run it.
    std::thread([&] { EXPECT_EQ(DestroyWindow(hwnd), 0); }).join();
    EXPECT_EQ(IsWindow(hwnd), 1);

    EXPECT_EQ(DestroyWindow(hwnd), 1);
    EXPECT_EQ(IsWindow(hwnd), 0);
    // WM_USER is missing from the list because it was posted but never dispatched. The two closing
    // messages came straight from DestroyWindow, as no loop ran here.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    MSG msg;
    EXPECT_EQ(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE), 0);  // the queued message went with the window
    // The handle is stale from here on: posting, sending and a second destroy each answer 0 and
    // don't reach the box.
    EXPECT_EQ(PostMessage(hwnd, WM_USER, 0, 0), 0);
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 0);
    EXPECT_EQ(DestroyWindow(hwnd), 0);
}

TEST(MessageQueue, CreationRefusedByTheProcedureGivesNoWindow) {
    size_t before = test::WindowCount();
    // Answering -1 to WM_CREATE vetoes the window, so the maker gets a null handle.
    ProcBox box{[](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT { return msg == WM_CREATE ? -1 : 0; }};
    EXPECT_EQ(wintest::MakeWindow(&box), nullptr);
    // A null second argument is refused as well. The unchanged count then shows that neither
    // attempt left a window behind.
    EXPECT_EQ(CreateWindowEx(HWND_MESSAGE, nullptr), nullptr);
    EXPECT_EQ(test::WindowCount(), before);
}

TEST(MessageQueue, SendRunsAtOnceOnTheOwnThreadAndWaitsAcrossThreads) {
    ProcBox box{[](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT { return msg == WM_USER ? w * 2 : 0; }};
    HWND own = wintest::MakeWindow(&box);
    // No loop runs on this thread, so 42 (21 * 2) can only come from the procedure being called
    // directly inside SendMessage.
    EXPECT_EQ(SendMessage(own, WM_USER, 21, 0), 42);
    DestroyWindow(own);

    std::atomic<DWORD> ranOn{0};
    LoopThread loop([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg != WM_USER) return 0;
        ranOn = GetCurrentThreadId();
        return static_cast<LRESULT>(w) + 1;
    });
    // The answer 6 + 1 has to travel back from the loop's thread, so ranOn is already written when
    // the call returns.
    EXPECT_EQ(SendMessage(loop.hwnd(), WM_USER, 6, 0), 7);
    EXPECT_EQ(ranOn.load(), loop.tid());
}

TEST(MessageQueue, TwoThreadsSendingToEachOtherBothFinish) {
    // Each thread, asked to, sends to the other's window and waits; the waiting thread runs the incoming send.
    std::atomic<HWND> hwndA{nullptr}, hwndB{nullptr};
    // Takes the address of the other handle, not its value, because the first window is made
    // before the second one exists. The handle is loaded when a message needs it; creation
    // messages answer 0 without touching it.
    auto proc = [](std::atomic<HWND>* other) {
        return [other](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
            if (msg == WM_USER) return SendMessage(other->load(), WM_USER + 1, w, 0) + 1;
            if (msg == WM_USER + 1) return static_cast<LRESULT>(w) * 10;
            if (msg == WM_USER + 2) return SendMessage(other->load(), WM_USER + 3, w, 0);
            // Reached on B when A forwards the 4 it got with WM_USER + 2. B sends it back to A,
            // which answers 4 * 10 = 40 from inside its own unfinished send; B adds 5, and A
            // passes on 45.
            if (msg == WM_USER + 3) return SendMessage(other->load(), WM_USER + 1, w, 0) + 5;
            return 0;
        };
    };
    LoopThread a(proc(&hwndB));
    LoopThread b(proc(&hwndA));
    // Both handles must be stored before the first send below, since the procedures send to
    // whatever they load from here.
    hwndA = a.hwnd();
    hwndB = b.hwnd();
    // The two sends start on separate threads so that A and B can each be waiting for the other at
    // the same moment; repeating it gives that overlap many chances to occur.
    for (int round = 0; round < 50; ++round) {
        std::future<LRESULT> fa = std::async(std::launch::async, [&] { return SendMessage(a.hwnd(), WM_USER, 1, 0); });
        std::future<LRESULT> fb = std::async(std::launch::async, [&] { return SendMessage(b.hwnd(), WM_USER, 2, 0); });
        // A passes 1 to B, gets 1 * 10 back and adds 1, giving 11. In the same way B turns 2 into
        // 2 * 10 + 1 = 21.
        EXPECT_EQ(fa.get(), 11);
        EXPECT_EQ(fb.get(), 21);
    }
    // Nested: A's procedure sends to B, whose procedure sends back to A while A waits.
    EXPECT_EQ(SendMessage(a.hwnd(), WM_USER + 2, 4, 0), 45);
}

TEST(MessageQueue, SenderIsReleasedWithZeroWhenTheWindowIsDestroyedFirst) {
    std::promise<void> letGo;
    std::shared_future<void> letGoF = letGo.get_future().share();
    std::atomic<bool> ran{false};
    std::promise<std::pair<HWND, DWORD>> made;
    std::thread owner([&] {
        ProcBox box{[&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == WM_USER) ran = true;
            return msg == WM_USER ? 5 : 0;
        }};
        HWND h = wintest::MakeWindow(&box);
        made.set_value({h, GetCurrentThreadId()});
        letGoF.wait();  // busy elsewhere: takes no messages
        DestroyWindow(h);
    });
    // Structured bindings can't be captured by name in a lambda before C++20, hence the captures
    // with initialisers below.
    auto [hwnd, tid] = made.get_future().get();
    std::future<LRESULT> sent =
        std::async(std::launch::async, [hwnd = hwnd] { return SendMessage(hwnd, WM_USER, 0, 0); });
    // A count of 1 proves that the send is queued. If the owner were let go earlier, the window
    // could be gone before the send began, and the 0 would come from a stale handle instead of a
    // released sender.
    ASSERT_TRUE(Eventually([tid = tid] { return test::PendingMessageCount(tid) == 1; }));
    letGo.set_value();
    // Had the procedure run, the answer would be 5.
    EXPECT_EQ(sent.get(), 0);
    EXPECT_FALSE(ran);
    owner.join();
}

TEST(MessageQueue, ThreadEndDestroysItsWindowsAndReleasesSenders) {
    size_t windowsBefore = test::WindowCount();
    std::promise<void> letGo;
    std::shared_future<void> letGoF = letGo.get_future().share();
    std::atomic<DWORD> destroyedOn{0};
    std::promise<std::pair<HWND, DWORD>> made;
    // Declared outside the thread's function because the window is destroyed only as the thread
    // ends, after that function's own locals are gone, and the procedure must still be callable
    // then.
    ProcBox box{[&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_DESTROY) destroyedOn = GetCurrentThreadId();
        return 0;
    }};
    std::thread owner([&] {
        HWND h = wintest::MakeWindow(&box);
        made.set_value({h, GetCurrentThreadId()});
        // Returns without DestroyWindow, which leaves both the window and the queued send to the
        // clean-up at the thread's end.
        letGoF.wait();
    });
    auto [hwnd, tid] = made.get_future().get();
    std::future<LRESULT> sent =
        std::async(std::launch::async, [hwnd = hwnd] { return SendMessage(hwnd, WM_USER, 0, 0); });
    ASSERT_TRUE(Eventually([tid = tid] { return test::PendingMessageCount(tid) == 1; }));
    letGo.set_value();
    owner.join();
    EXPECT_EQ(sent.get(), 0);
    // WM_DESTROY ran on the ending thread itself, not on the one joining it.
    EXPECT_EQ(destroyedOn.load(), tid);
    EXPECT_EQ(IsWindow(hwnd), 0);
    EXPECT_EQ(test::WindowCount(), windowsBefore);
    EXPECT_EQ(PostThreadMessage(tid, WM_USER, 0, 0), 0);
}

TEST(MessageQueue, GetMessageAnswersZeroForQuitAfterPostedMessagesAndMinusOneForBadCalls) {
    ProcBox box;
    HWND hwnd = wintest::MakeWindow(&box);
    // Asked for first, yet it must come out last: the quit waits until both posted messages have
    // been taken.
    PostQuitMessage(3);
    PostMessage(hwnd, WM_USER, 1, 0);
    PostMessage(nullptr, WM_USER, 2, 0);
    MSG msg;
    // Neither bad call takes a message from the queue; both posts are still delivered afterwards,
    // in order.
    EXPECT_EQ(GetMessage(nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(GetMessage(&msg, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    // The GetMessage that answered 0 used up the quit, so it is reported once and the queue is
    // empty.
    EXPECT_EQ(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE), 0);
    DestroyWindow(hwnd);
}

TEST(MessageQueue, PeekMessageFiltersAndRemovesOnlyWhenAsked) {
    ProcBox box1, box2;
    HWND one = wintest::MakeWindow(&box1);
    HWND two = wintest::MakeWindow(&box2);
    PostMessage(one, WM_USER + 5, 0, 0);
    PostMessage(two, WM_USER + 6, 0, 0);
    PostMessage(nullptr, WM_APP, 0, 0);
    MSG msg;
    // The window filter skips the older message for the other window, and PM_NOREMOVE leaves the
    // match in place for the next call.
    ASSERT_EQ(PeekMessage(&msg, two, 0, 0, PM_NOREMOVE), 1);
    EXPECT_EQ(msg.message, WM_USER + 6);
    // A null handle accepts messages for every window of the thread, so the number range does the
    // filtering here: with both ends equal, the older WM_USER + 5 is passed over.
    ASSERT_EQ(PeekMessage(&msg, nullptr, WM_USER + 6, WM_USER + 6, PM_REMOVE), 1);
    EXPECT_EQ(msg.hwnd, two);
    EXPECT_EQ(PeekMessage(&msg, two, 0, 0, PM_REMOVE), 0);
    ASSERT_EQ(PeekMessage(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE), 1);  // thread messages only
    EXPECT_EQ(msg.message, WM_APP);
    EXPECT_EQ(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE), 1);
    EXPECT_EQ(msg.message, WM_USER + 5);
    // WM_USER + 5 is no key message, so there is nothing to translate.
    EXPECT_EQ(TranslateMessage(&msg), 0);
    EXPECT_EQ(test::PendingMessageCount(GetCurrentThreadId()), 1u);
    DestroyWindow(one);
    DestroyWindow(two);
    // The one message left belonged to the first window and was dropped when that window was
    // destroyed.
    EXPECT_EQ(test::PendingMessageCount(GetCurrentThreadId()), 0u);
}

TEST(MessageQueue, ThreadMessagesNeedTheTargetQueue) {
    std::promise<DWORD> tidP;
    std::promise<void> makeQueue;
    std::promise<void> queueMade;
    std::promise<MSG> got;
    std::thread worker([&] {
        tidP.set_value(GetCurrentThreadId());
        makeQueue.get_future().wait();
        MSG m;
        // With PM_NOREMOVE and a range of one number, this look can't take a message the test
        // wants to see later.
        PeekMessage(&m, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the queue, as on the real system
        queueMade.set_value();
        GetMessage(&m, nullptr, 0, 0);
        got.set_value(m);
    });
    DWORD tid = tidP.get_future().get();
    // The worker is running but hasn't yet looked for messages, and the makeQueue promise holds it
    // there, so it has no queue and the post is refused.
    EXPECT_EQ(PostThreadMessage(tid, WM_USER, 1, 2), 0);
    makeQueue.set_value();
    queueMade.get_future().wait();
    EXPECT_EQ(PostThreadMessage(tid, WM_USER + 7, 1, 2), 1);
    MSG m = got.get_future().get();
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.message, WM_USER + 7);
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(m.lParam, 2);
    worker.join();
    EXPECT_EQ(PostThreadMessage(tid, WM_USER, 0, 0), 0);  // its queue ended with it
}

// A loop asleep in GetMessage (a named thread's loop, or the UI thread's with its timers and the X connection as its
// second source) wakes once for a post from another thread and runs it: one iteration of its waiting loop, counted,
// with the clock held still, so neither a fixed-interval poll nor a timer's tick can be what brings the post in. The
// second source's readiness wakes it the same way.
TEST(MessageQueue, APostWakesTheWaitingLoopOnceAndRunsWithTheClockHeldStill) {
    struct Case {
        const char* name;
        bool timer;   // a thread timer due in an hour
        bool source;  // a pipe as the second source, idle until written
    };
    const Case cases[] = {{"queue alone", false, false},
                          {"with a timer", true, false},
                          {"with a source", false, true},
                          {"with both", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedManualClock clock;
        int fds[2] = {-1, -1};
        if (c.source) ASSERT_EQ(pipe(fds), 0);
        // A promise accepts one value, so each case writes a single byte to the pipe.
        std::promise<uint64_t> sourceRan;  // the loop's wake count when the source's message ran
        {
            wintest::LoopThread loop([&](HWND h, UINT msg, WPARAM, LPARAM l) -> LRESULT {
                // PostTask sends its task as a WM_APP message; the task runs here, on the loop's
                // thread.
                if (msg == WM_APP) RunTaskMessage(l);
                if (msg == WM_USER) sourceRan.set_value(test::WakeCount(GetCurrentThreadId()));
                if (msg != WM_USER + 1) return 0;
                // Set up on the loop's own thread, as the UI thread sets its timers and its source.
                if (c.timer) EXPECT_NE(SetTimer(nullptr, 0, 3'600'000, nullptr), 0u);
                if (c.source) {
                    // The pump turns what it reads into a message, as the X connection's pump does.
                    SetThreadMessageSource(fds[0], [fd = fds[0], h](bool ready) {
                        char byte = 0;
                        // The pump may be called with nothing to read, and reading an empty pipe
                        // would block the loop, so it reads only when told the source is ready.
                        if (ready && read(fd, &byte, 1) == 1) PostMessage(h, WM_USER, 0, 0);
                    });
                }
                return 1;
            });
            // The procedure answers 1 only at the end of its set-up, so timer and source are in
            // place before the first round.
            ASSERT_EQ(SendMessage(loop.hwnd(), WM_USER + 1, 0, 0), 1);
            const DWORD tid = loop.tid();
            const uint64_t now = NowMs();
            for (int round = 0; round < 3; ++round) {
                // The loop must be asleep before the post: a message arriving while it is still
                // running could be taken without a wake, and the count wouldn't rise.
                ASSERT_TRUE(vktest::PollUntil([&] { return test::IsWaitingForMessages(tid); }, 20'000));
                const uint64_t before = test::WakeCount(tid);
                std::promise<uint64_t> ran;
                ASSERT_EQ(
                    PostTask(loop.hwnd(), WM_APP, 0, [&] { ran.set_value(test::WakeCount(GetCurrentThreadId())); }), 1);
                // Taking the future after posting is fine even if the task has already run,
                // because the promise keeps the value.
                auto future = ran.get_future();
                ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
                // The task reads the count while it runs, before the loop can sleep again. Exactly
                // one more means the post itself woke the loop; repeated polling would have raised
                // the count further.
                EXPECT_EQ(future.get(), before + 1) << "round " << round;
            }
            if (c.source) {
                ASSERT_TRUE(vktest::PollUntil([&] { return test::IsWaitingForMessages(tid); }, 20'000));
                const uint64_t before = test::WakeCount(tid);
                ASSERT_EQ(write(fds[1], "x", 1), 1);
                auto future = sourceRan.get_future();
                ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
                EXPECT_EQ(future.get(), before + 1);
            }
            EXPECT_EQ(NowMs(), now);
            // Joined before the pipe is closed below, so the loop no longer watches the descriptor
            // when it goes away.
            loop.Join();
        }
        if (c.source) {
            close(fds[0]);
            close(fds[1]);
        }
    }
}

}  // namespace
