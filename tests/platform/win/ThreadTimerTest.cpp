/*
 * Checks thread and window timers on a manual clock, so due times are exact and no test sleeps.
 * Advancing the clock makes a timer due, but its callback runs only when the owning thread takes
 * the WM_TIMER message and dispatches it, which Pump does for the test thread. The callback adds
 * its timer id and thread to a list shared under a mutex, and the tests take that list to see what
 * fired and where.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "WinTestWindow.h"
#include "win/Clock.h"
#include "win/Message.h"
#include "win/Window.h"

namespace {

using namespace win;

struct Tick {
    UINT_PTR id;
    DWORD thread;
};
std::mutex g_ticksMutex;
std::vector<Tick> g_ticks;

void RecordTick(HWND, UINT msg, UINT_PTR id, DWORD) {
    if (msg != WM_TIMER) return;
    // In the last test two threads dispatch timers at the same time, so the list is guarded.
    std::lock_guard<std::mutex> lock(g_ticksMutex);
    g_ticks.push_back({id, GetCurrentThreadId()});
}

std::vector<Tick> TakeTicks() {
    std::lock_guard<std::mutex> lock(g_ticksMutex);
    // Hands over the list and leaves it empty in one step under the lock, so no tick is lost or
    // seen twice.
    return std::exchange(g_ticks, {});
}

// Takes and dispatches what is waiting; answers how many WM_TIMER messages were among them.
int Pump() {
    int timers = 0;
    MSG msg;
    // PeekMessage does not wait, so the loop ends as soon as nothing is due or posted.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_TIMER) ++timers;
        DispatchMessage(&msg);
    }
    return timers;
}

class ThreadTimer : public ::testing::Test {
protected:
    // The list is global and outlives the fixture, so ticks left by an earlier test are dropped
    // first.
    void SetUp() override { TakeTicks(); }
    ScopedManualClock clock_{0};
};

TEST_F(ThreadTimer, FiresOnDueTimeAndCoalescesLateTicks) {
    // With no window and id 0 the call picks the id itself; it must not be zero and must fit in 32
    // bits.
    UINT_PTR id = SetTimer(nullptr, 0, 100, RecordTick);
    ASSERT_NE(id, 0u);
    EXPECT_LE(id, 0xFFFFFFFFu);
    clock_->Advance(99);
    EXPECT_EQ(Pump(), 0);
    clock_->Advance(1);
    EXPECT_EQ(Pump(), 1);
    auto ticks = TakeTicks();
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].id, id);
    EXPECT_EQ(ticks[0].thread, GetCurrentThreadId());

    // In clock terms: the first tick came at 100, the late one is taken at 1100, nothing is due at
    // 1199, and the next comes at 1200.
    clock_->Advance(1000);  // ten intervals late: one tick
    EXPECT_EQ(Pump(), 1);
    clock_->Advance(99);  // the next is a full interval after the late one was taken
    EXPECT_EQ(Pump(), 0);
    clock_->Advance(1);
    EXPECT_EQ(Pump(), 1);
    EXPECT_EQ(KillTimer(nullptr, id), 1);
    // The first kill removed the timer, so the second finds none and answers 0.
    EXPECT_EQ(KillTimer(nullptr, id), 0);
    clock_->Advance(1000);
    EXPECT_EQ(Pump(), 0);
}

TEST_F(ThreadTimer, PostedMessagesComeBeforeTheTimer) {
    UINT_PTR id = SetTimer(nullptr, 0, 10, RecordTick);
    // The timer is long due when the message is posted, and the message still comes first: a timer
    // is given only when the queue holds nothing else.
    clock_->Advance(50);
    PostMessage(nullptr, WM_USER, 0, 0);
    MSG msg;
    ASSERT_EQ(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE), 1);
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_EQ(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE), 1);
    EXPECT_EQ(msg.message, WM_TIMER);
    ASSERT_EQ(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE), 1);  // PM_NOREMOVE left it due
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, id);
    // The message was already taken from the queue, so the kill cannot remove it; the dispatch
    // itself has to notice that the timer is gone.
    KillTimer(nullptr, id);
    DispatchMessage(&msg);  // a timer killed before its message is dispatched does not run
    EXPECT_TRUE(TakeTicks().empty());
}

TEST_F(ThreadTimer, IntervalIsClampedLikeTheRealCall) {
    // Intervals under 10 are raised to 10 and those over 0x7FFFFFFF lowered to it. Each case
    // checks that nothing fires one millisecond early, for example at 9 when 0 or 5 was asked.
    struct Case {
        UINT asked;
        uint64_t firesAfter;
    };
    for (Case c :
         {Case{0, 10}, Case{5, 10}, Case{10, 10}, Case{0x80000000u, 0x7FFFFFFF}, Case{0xFFFFFFFFu, 0x7FFFFFFF}}) {
        UINT_PTR id = SetTimer(nullptr, 0, c.asked, RecordTick);
        clock_->Advance(c.firesAfter - 1);
        EXPECT_EQ(Pump(), 0) << c.asked;
        clock_->Advance(1);
        EXPECT_EQ(Pump(), 1) << c.asked;
        // Killed before the next case, or its ticks would be counted there as well.
        KillTimer(nullptr, id);
    }
}

TEST_F(ThreadTimer, ResettingAThreadTimerKeepsItsIdAndWindowTimersGoToTheWindow) {
    UINT_PTR id = SetTimer(nullptr, 0, 100, RecordTick);
    clock_->Advance(60);
    // Setting the timer again restarts its interval. Reset at 60, it is due at 160 and not at 100,
    // so nothing fires at 120.
    EXPECT_EQ(SetTimer(nullptr, id, 100, RecordTick), id);
    clock_->Advance(60);
    EXPECT_EQ(Pump(), 0);
    clock_->Advance(40);
    EXPECT_EQ(Pump(), 1);
    KillTimer(nullptr, id);

    std::vector<WPARAM> windowTimers;
    wintest::ProcBox box{[&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == WM_TIMER) windowTimers.push_back(w);
        return 0;
    }};
    HWND hwnd = wintest::MakeWindow(&box);
    // Without a callback the tick goes to the window's procedure, which receives the id the caller
    // chose, 77, in wParam.
    EXPECT_NE(SetTimer(hwnd, 77, 20, nullptr), 0u);
    clock_->Advance(20);
    EXPECT_EQ(Pump(), 1);
    EXPECT_EQ(windowTimers, std::vector<WPARAM>{77});
    DestroyWindow(hwnd);  // takes its timers along
    EXPECT_EQ(test::TimerCount(GetCurrentThreadId()), 0u);
}

TEST_F(ThreadTimer, TimersFireOnlyOnTheirOwnThreadAndOnlyItCanKillThem) {
    // A thread whose loop blocks in GetMessage wakes at its timer's due time.
    std::promise<std::pair<UINT_PTR, DWORD>> started;
    std::atomic<int> loopTicks{0};
    const DWORD mainTid = GetCurrentThreadId();
    const UINT_PTR mainId = SetTimer(nullptr, 0, 100, RecordTick);
    std::thread worker([&] {
        // The worker sets its own timer, since a timer belongs to the thread that sets it, and
        // passes the id and thread number out through the promise.
        started.set_value({SetTimer(nullptr, 0, 100, RecordTick), GetCurrentThreadId()});
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == WM_TIMER) ++loopTicks;
            DispatchMessage(&msg);
        }
    });
    auto [workerId, workerTid] = started.get_future().get();
    EXPECT_NE(workerId, mainId);
    EXPECT_EQ(KillTimer(nullptr, workerId), 0);  // not this thread's
    // The worker must be waiting in GetMessage before the clock moves. The second wait shows that
    // it has dispatched its tick and come back, so the counts below are final.
    ASSERT_TRUE(clock_->WaitForBlocked(1));
    clock_->Advance(100);
    ASSERT_TRUE(clock_->WaitForBlocked(1));  // back in GetMessage after dispatching
    EXPECT_EQ(loopTicks.load(), 1);
    // Both timers are due at 100, but this thread sees only its own.
    EXPECT_EQ(Pump(), 1);
    auto ticks = TakeTicks();
    ASSERT_EQ(ticks.size(), 2u);
    int onMain = 0;
    for (const Tick& t : ticks) {
        if (t.id == mainId) {
            EXPECT_EQ(t.thread, mainTid);
            ++onMain;
        } else {
            EXPECT_EQ(t.id, workerId);
            EXPECT_EQ(t.thread, workerTid);
        }
    }
    EXPECT_EQ(onMain, 1);
    // The failed kill above left the worker's timer in place.
    EXPECT_EQ(test::TimerCount(workerTid), 1u);
    KillTimer(nullptr, mainId);
    // WM_QUIT makes GetMessage answer 0 and ends the worker's loop; without it the join would
    // never return.
    ASSERT_EQ(PostThreadMessage(workerTid, WM_QUIT, 0, 0), 1);
    worker.join();
}

}  // namespace
