// Paint requests and the queue's second message source: where WM_PAINT comes among the other messages, what a paint
// covers, and a descriptor that wakes a waiting thread whose pump turns it into messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "WinTestWindow.h"
#include "support/PollUntil.h"
#include "win/Clock.h"
#include "win/Paint.h"
#include "win/WindowState.h"
#include "win/XWindowSync.h"

namespace {

using namespace win;
using wintest::ProcBox;

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Gives each test a 200 by 100 window on its own thread, whose procedure keeps every painted
// rectangle in painted_. No loop runs, so nothing is painted until a test pumps messages, and time
// moves only when clock_ is advanced.
class PaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the window is made, since creation already sends messages through the box.
        box_.fn = [this](HWND h, UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg != WM_PAINT) return 0;
            PAINTSTRUCT ps;
            EXPECT_EQ(BeginPaint(h, &ps), 1);
            painted_.push_back(ps.rcPaint);
            // Runs between BeginPaint and EndPaint, so a test can invalidate the window while a
            // paint is in progress.
            if (onPaint_) onPaint_();
            EndPaint(h, &ps);
            return 0;
        };
        hwnd_ = wintest::MakeWindow(&box_);
        ASSERT_NE(hwnd_, nullptr);
        MoveWindow(hwnd_, 0, 0, 200, 100, 1);
    }
    void TearDown() override { DestroyWindow(hwnd_); }

    // Takes and dispatches every waiting message; answers their numbers in order.
    std::vector<UINT> Drain() {
        std::vector<UINT> seen;
        MSG msg;
        // WM_PAINT keeps coming back until it is dispatched and painted, so without the dispatch
        // this loop wouldn't end.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            seen.push_back(msg.message);
            DispatchMessage(&msg);
        }
        return seen;
    }

    ScopedManualClock clock_{0};
    ProcBox box_;
    HWND hwnd_ = nullptr;
    std::vector<RECT> painted_;
    std::function<void()> onPaint_;
};

TEST_F(PaintTest, OnePaintForTheUnionComesAfterPostedMessagesAndBeforeTimers) {
    // The timer is already due before the paint and the post are asked for, so coming out last
    // shows its rank, not its age.
    ASSERT_NE(SetTimer(hwnd_, 7, 10, nullptr), 0u);
    clock_->Advance(10);
    const RECT a{10, 10, 20, 20};
    const RECT b{50, 5, 60, 15};
    ASSERT_EQ(InvalidateRect(hwnd_, &a), 1);
    ASSERT_EQ(InvalidateRect(hwnd_, &b), 1);
    ASSERT_EQ(PostMessage(hwnd_, WM_USER, 0, 0), 1);
    RECT update;
    // The union takes the outermost edges: left min(10, 50) = 10, top min(10, 5) = 5, right
    // max(20, 60) = 60, bottom max(20, 15) = 20.
    EXPECT_EQ(GetUpdateRect(hwnd_, &update), 1);
    EXPECT_TRUE(SameRect(update, RECT{10, 5, 60, 20}));

    // Taking WM_PAINT does not remove it: only its dispatch paints.
    MSG msg;
    ASSERT_EQ(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE), 1);
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_EQ(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE), 1);
    EXPECT_EQ(msg.message, WM_PAINT);
    ASSERT_EQ(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE), 1);
    EXPECT_EQ(msg.message, WM_PAINT);

    // The paint is still pending after both looks. Dispatching it once clears it, and only then
    // does the timer get its turn.
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_PAINT, WM_TIMER}));
    ASSERT_EQ(painted_.size(), 1u);
    EXPECT_TRUE(SameRect(painted_[0], RECT{10, 5, 60, 20}));
    EXPECT_EQ(GetUpdateRect(hwnd_, &update), 0);
}

TEST_F(PaintTest, WholeAreaAndInvalidationDuringThePaintAskForAnotherOne) {
    int rounds = 0;
    onPaint_ = [&] {
        // What changes while painting is painted next time, not lost.
        const RECT r{1, 2, 3, 4};
        // Only the first round invalidates; doing it in each paint would keep Drain going forever.
        if (++rounds == 1) InvalidateRect(hwnd_, &r);
    };
    // A null rectangle means the whole client area, here 0, 0 to 200, 100.
    ASSERT_EQ(InvalidateRect(hwnd_, nullptr), 1);
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_PAINT, WM_PAINT}));
    ASSERT_EQ(painted_.size(), 2u);
    EXPECT_TRUE(SameRect(painted_[0], RECT{0, 0, 200, 100}));
    EXPECT_TRUE(SameRect(painted_[1], RECT{1, 2, 3, 4}));
}

TEST_F(PaintTest, EmptyRectanglesAndDestroyedWindowsAskForNothing) {
    // Left and right are both 5, so the width is zero: the call succeeds but adds nothing to
    // paint.
    const RECT empty{5, 5, 5, 9};
    ASSERT_EQ(InvalidateRect(hwnd_, &empty), 1);
    EXPECT_TRUE(Drain().empty());
    ProcBox other{[](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }};
    HWND gone = wintest::MakeWindow(&other);
    ASSERT_EQ(InvalidateRect(gone, nullptr), 1);
    // The pending paint must go with the window, and afterwards the stale handle is refused with
    // 0.
    DestroyWindow(gone);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(InvalidateRect(gone, nullptr), 0);
}

TEST(PaintAcrossThreads, InvalidatingFromAnotherThreadWakesTheOwner) {
    std::promise<RECT> painted;
    std::atomic<bool> once{false};
    wintest::LoopThread loop([&](HWND h, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg != WM_PAINT) return 0;
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        // Guards the promise, which would throw if a further WM_PAINT set it again.
        if (!once.exchange(true)) painted.set_value(ps.rcPaint);
        return 0;
    });
    const RECT r{3, 4, 30, 40};
    ASSERT_EQ(InvalidateRect(loop.hwnd(), &r), 1);
    auto future = painted.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(SameRect(future.get(), r));
}

// A pipe as the second source: the pump reads what is there and posts one message per byte.
TEST(MessageSource, ReadinessWakesTheWaitingThreadWhosePumpPostsMessages) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::promise<std::vector<char>> got;
    std::atomic<int> readyCalls{0};
    std::atomic<int> calls{0};
    std::thread owner([&] {
        SetThreadMessageSource(fds[0], [&](bool ready) {
            calls++;
            // The pump is also called when nothing has arrived, and a read from the empty pipe
            // would then block the thread.
            if (!ready) return;
            readyCalls++;
            char buf[16];
            const ssize_t n = read(fds[0], buf, sizeof(buf));
            // A null window makes these thread messages, which the loop below takes straight from
            // GetMessage without dispatching.
            for (ssize_t i = 0; i < n; ++i) PostMessage(nullptr, WM_USER, static_cast<WPARAM>(buf[i]), 0);
        });
        std::vector<char> seen;
        MSG msg;
        while (seen.size() < 3 && GetMessage(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == WM_USER) seen.push_back(static_cast<char>(msg.wParam));
        }
        got.set_value(seen);
        // The source ends with the thread's queue: the watcher stops with it.
    });
    // Written in two parts: the watcher reports again once the pump has taken the first.
    ASSERT_EQ(write(fds[1], "ab", 2), 2);
    ASSERT_TRUE(vktest::PollUntil([&] { return readyCalls.load() >= 1; }, 20'000));
    ASSERT_EQ(write(fds[1], "c", 1), 1);
    auto future = got.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(future.get(), (std::vector<char>{'a', 'b', 'c'}));
    owner.join();
    // readyCalls rises before the read, so the first read may already pick up the third byte as
    // well. One ready call is therefore all the test can count on.
    EXPECT_GE(readyCalls.load(), 1);
    EXPECT_GE(calls.load(), readyCalls.load());
    close(fds[0]);
    close(fds[1]);
}

TEST(MessageSource, EveryLookForMessagesPumpsAndRemovingTheSourceStopsIt) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int calls = 0;
    SetThreadMessageSource(fds[0], [&](bool) { calls++; });
    MSG msg;
    EXPECT_EQ(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE), 0);
    EXPECT_EQ(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE), 0);
    // Each look called the pump once, whether or not it was allowed to remove messages, although
    // nothing was ever written to the pipe.
    EXPECT_EQ(calls, 2);
    // A descriptor of -1 with no function removes the source. This has to come before the pipe is
    // closed and before calls, which the pump refers to, goes out of scope.
    SetThreadMessageSource(-1, nullptr);
    EXPECT_EQ(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE), 0);
    EXPECT_EQ(calls, 2);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
