// The window calls host windows make on their own windows: deferred batches applied together, the extended style
// through the window longs, the recorded foreground, top and update-lock requests, and the window's own timers on the
// manual clock beside the controls' timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "toolkit/HostWindowCalls.h"
#include "toolkit/SApplication.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/TestDriver.h"
#include "win/Clock.h"
#include "win/WindowState.h"

namespace toolkit {
namespace {

// Checks the window calls a host makes on its own native window, partly by their effect and partly
// by the records the test driver keeps of them. Moves queued in a batch take effect together when
// it ends, and style changes are read back through the window longs. TimedHost collects the ids
// passed to OnWindowTimer, which lets a test tell the window's timers from those of its controls.
// Those timers run on a manual clock, so a tick needs the clock advanced first and the message
// queue run afterwards.
class TimedHost : public SHostWnd {
public:
    std::vector<win::UINT_PTR> ticks;

protected:
    void OnWindowTimer(win::UINT_PTR id) override { ticks.push_back(id); }
};

class HostWindowCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Messages left by an earlier test run first and the records are cleared afterwards, so
        // that nothing those messages cause is counted in this test.
        test::RunUntilIdle();
        test::ClearWindowCalls();
        test::ClearAppliedBatches();
    }
    void TearDown() override { test::RunUntilIdle(); }
    SApplication app_{nullptr, nullptr, "SOUIHOST"};
};

TEST_F(HostWindowCallsTest, ADeferredBatchMovesNothingUntilItsEndAndThenEveryWindowInOrder) {
    SHostWnd a;
    SHostWnd b;
    ASSERT_NE(a.Create(nullptr, win::WS_POPUP, 0, 0, 0, 100, 100), nullptr);
    ASSERT_NE(b.Create(nullptr, win::WS_POPUP, 0, 0, 0, 100, 100), nullptr);
    HDWP batch = BeginDeferWindowPos(2);
    ASSERT_NE(batch, nullptr);
    // Each call returns the handle to use for the next one, and null once the batch has failed, so
    // batch is assigned again every time.
    batch = DeferWindowPos(batch, a.GetHwnd(), nullptr, 10, 20, 300, 50,
                           win::SWP_SHOWWINDOW | win::SWP_NOACTIVATE | win::SWP_NOZORDER);
    batch = DeferWindowPos(batch, b.GetHwnd(), nullptr, 7, 8, 90, 60, win::SWP_NOACTIVATE | win::SWP_NOZORDER);
    ASSERT_NE(batch, nullptr);
    // Position and visibility are still the old ones, though both windows are already queued.
    EXPECT_EQ(a.GetNativeWindowRect(), CRect(0, 0, 100, 100));
    EXPECT_FALSE(a.IsWindowVisible());
    EXPECT_TRUE(test::AppliedBatches().empty());

    EXPECT_TRUE(EndDeferWindowPos(batch));
    // The call takes a position and a size, the rectangle holds edges: 10 + 300 = 310 and 20 + 50
    // = 70.
    EXPECT_EQ(a.GetNativeWindowRect(), CRect(10, 20, 310, 70));
    EXPECT_TRUE(a.IsWindowVisible());
    EXPECT_EQ(b.GetNativeWindowRect(), CRect(7, 8, 97, 68));
    const auto batches = test::AppliedBatches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].size(), 2u);
    // The record keeps the order in which the windows were queued, a before b.
    EXPECT_EQ(batches[0][0].hwnd, a.GetHwnd());
    EXPECT_EQ(batches[0][1].hwnd, b.GetHwnd());

    // A window that is gone drops the whole batch, as the real call fails.
    HDWP dropped = DeferWindowPos(BeginDeferWindowPos(1), reinterpret_cast<win::HWND>(0x1234), nullptr, 0, 0, 1, 1, 0);
    EXPECT_EQ(dropped, nullptr);
    EXPECT_FALSE(EndDeferWindowPos(dropped));
    EXPECT_EQ(test::AppliedBatches().size(), 1u);
    a.DestroyWindow();
    b.DestroyWindow();
}

TEST_F(HostWindowCallsTest, WindowLongsReadAndWriteTheStylesAndTheRequestsAreRecorded) {
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, win::WS_POPUP, win::WS_EX_TOPMOST | win::WS_EX_TOOLWINDOW, 0, 0, 50, 50), nullptr);
    const win::HWND h = host.GetHwnd();
    const long ex = GetWindowLong(h, GWL_EXSTYLE);
    EXPECT_EQ(ex, long{win::WS_EX_TOPMOST | win::WS_EX_TOOLWINDOW});
    // SetWindowLong answers the previous value, so ex comes back and the new bit shows only in the
    // next read.
    EXPECT_EQ(SetWindowLong(h, GWL_EXSTYLE, ex | win::WS_EX_TRANSPARENT), ex);
    EXPECT_EQ(win::GetWindowExStyle(h), win::WS_EX_TOPMOST | win::WS_EX_TOOLWINDOW | win::WS_EX_TRANSPARENT);
    // Masked, since the style may carry other bits besides WS_POPUP.
    EXPECT_EQ(GetWindowLong(h, GWL_STYLE) & long{win::WS_POPUP}, long{win::WS_POPUP});
    // Index -21 reads as 0, and writing 5 to it answers 0 as well.
    EXPECT_EQ(GetWindowLong(h, -21), 0);
    EXPECT_EQ(SetWindowLong(h, -21, 5), 0);

    host.ShowWindow(win::SW_SHOWNOACTIVATE);
    // The window was shown without activation, so it is this call that makes it the active one.
    EXPECT_TRUE(SetForegroundWindow(h));
    EXPECT_EQ(win::GetActiveWindow(), h);
    EXPECT_TRUE(BringWindowToTop(h));
    EXPECT_TRUE(LockWindowUpdate(h));
    EXPECT_FALSE(LockWindowUpdate(h)) << "one window at a time";
    EXPECT_EQ(test::LockedWindow(), h);
    EXPECT_TRUE(LockWindowUpdate(nullptr));
    EXPECT_EQ(test::LockedWindow(), nullptr);
    const std::vector<test::WindowCall> calls = test::WindowCalls();
    // Five requests were made but four are recorded: the second lock was refused and leaves no
    // entry. The list is taken before the window is destroyed, ahead of the refused calls at the
    // end.
    ASSERT_EQ(calls.size(), 4u);
    const char* names[] = {"SetForegroundWindow", "BringWindowToTop", "LockWindowUpdate", "LockWindowUpdate"};
    const win::HWND hwnds[] = {h, h, h, nullptr};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].name, names[i]);
        EXPECT_EQ(calls[i].hwnd, hwnds[i]);
    }
    host.DestroyWindow();
    EXPECT_FALSE(SetForegroundWindow(h));
    EXPECT_FALSE(BringWindowToTop(h));
    // With the window gone its handle reads as 0 instead of the style set above.
    EXPECT_EQ(GetWindowLong(h, GWL_EXSTYLE), 0);
}

TEST_F(HostWindowCallsTest, WindowTimersTickOnTheManualClockApartFromControlTimersAndEndWithTheWindow) {
    win::ScopedManualClock clock;
    TimedHost host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 100, 100), nullptr);
    ASSERT_TRUE(host.CreateChildren(R"(<window name="w"/>)"));
    SWindow* w = test::Find(&host, "w");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->SetTimer(0, 20));  // a control's timer 0 next to the window's own 256
    ASSERT_TRUE(host.SetWindowTimer(256, 20));
    ASSERT_TRUE(host.SetWindowTimer(257, 1000));
    EXPECT_TRUE(host.HasWindowTimer(256));
    // 20 ms are one period of timer 256 and of the control's timer, but only 256 may show up in
    // ticks, and 257 is not due before 1000.
    clock->Advance(20);
    test::RunUntilIdle();
    EXPECT_EQ(host.ticks, std::vector<win::UINT_PTR>{256});
    // 20 + 980 = 1000, the first tick of 257. For 256 the test asks for at least two ticks in all,
    // leaving open how many of the periods passed in one jump are delivered.
    clock->Advance(980);
    test::RunUntilIdle();
    EXPECT_EQ(std::count(host.ticks.begin(), host.ticks.end(), 257), 1);
    EXPECT_GE(std::count(host.ticks.begin(), host.ticks.end(), 256), 2);
    host.KillWindowTimer(256);
    // Clears the earlier ticks, so the single 257 shows both that 256 was stopped and that 257
    // goes on repeating.
    host.ticks.clear();
    clock->Advance(1000);
    test::RunUntilIdle();
    EXPECT_EQ(host.ticks, std::vector<win::UINT_PTR>{257});
    EXPECT_FALSE(host.SetWindowTimer(1, 10)) << "the timeline's id is the host's own";
    host.DestroyWindow();
    // Timer 257 was never stopped by hand; destroying the window ends it.
    EXPECT_FALSE(host.HasWindowTimer(257));
}

}  // namespace
}  // namespace toolkit
