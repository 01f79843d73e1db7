// The window and region pickers over the live-room fixture (real controller, manual clock, loopback platform) with
// the display layer on the tests' own Xvfb: test windows made through Xlib (classes, process ids, children, moves,
// destruction) and _NET_WORKAREA on the root. The pickers' host windows stay headless; their pictures are rendered to
// PNG files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "UI/CaptureRegionWnd.h"
#include "UI/CaptureWindowWnd.h"
#include "UI/Controls/SBoxSelectWnd.h"
#include "UI/Controls/SBoxSelectWndEx.h"
#include "src/Manager/LiveRoomShareFixture.h"
#include "support/ReplyGate.h"
#include "support/x11/XvfbDisplay.h"
#include "toolkit/HostWindowCalls.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/DesktopWindow.h"
#include "win/Display.h"
#include "win/InputState.h"
#include "win/Window.h"
#include "win/WindowState.h"
#include "win/XServer.h"

// Xlib comes last: its macros (None, Bool, Status) would break the headers above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using namespace liveroomtest;
using toolkit::CPoint;
using toolkit::CRect;
using vktest::XvfbDisplay;

// Drives the window and region pickers by synthetic mouse and key input against real X windows,
// then checks their geometry, their callbacks and the share state. This fixture supplies the X
// side: windows made in a test are created, moved and destroyed on the X connection, each change
// is synced, and the manual clock is advanced so the pickers' timers notice it. The two derived
// fixtures add a picker and record what its callback reports. The tests based directly on this one
// let the real controller create and close the picker instead. A work area has to be set before a
// region picker opens.
class CapturePickersTest : public LiveRoomShareFixture {
protected:
    static void SetUpTestSuite() { xvfb_ = XvfbDisplay::Get(); }

    // The display comes first because the steps after it use its name and connection. The recorded
    // window calls and batches are cleared last, so a test counts from zero, and what a derived
    // SetUp does afterwards is already included in its counts.
    void SetUp() override {
        ASSERT_NE(xvfb_, nullptr) << XvfbDisplay::LastError();
        ASSERT_NO_FATAL_FAILURE(LiveRoomShareFixture::SetUp());
        win::OpenXDisplay(xvfb_->Name());
        ASSERT_TRUE(win::test::UseXDisplay());
        dpy_ = xvfb_->Connection();
        toolkit::test::ClearWindowCalls();
        toolkit::test::ClearAppliedBatches();
    }
    // Runs while the base fixture is still up. The root property outlives a test on the shared
    // display, so it is deleted here; otherwise a later region test would open on this test's work
    // area.
    void TearDown() override {
        for (Window w : made_) XDestroyWindow(dpy_, w);
        XDeleteProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, "_NET_WORKAREA", False));
        XSync(dpy_, False);
        toolkit::test::RunUntilIdle();
        LiveRoomShareFixture::TearDown();
    }

    // A plain window of the class `className` owned by the process `pid` (0: no _NET_WM_PID), mapped on top unless
    // `map` is false.
    Window Make(Window parent, int x, int y, int w, int h, const std::string& className, long pid = 0,
                bool map = true) {
        XSetWindowAttributes a{};
        a.background_pixel = 0x66AA33;
        // The border width is 0, so the rectangle passed in is also the window's full outer
        // rectangle, and the tests can compare outlines with it directly.
        Window window =
            XCreateWindow(dpy_, parent ? parent : DefaultRootWindow(dpy_), x, y, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &a);
        // XClassHint takes non-const char pointers, hence the local copies. XSetClassHint stores
        // the text in a property, so the copies may go at the end of the call.
        std::string instance = "test";
        std::string cls = className;
        XClassHint hint{instance.data(), cls.data()};
        XSetClassHint(dpy_, window, &hint);
        // Xlib reads format 32 property data as an array of long, even where long has 64 bits.
        // That is why `pid` is a long and its address can be passed as it is.
        if (pid != 0) {
            XChangeProperty(dpy_, window, XInternAtom(dpy_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pid), 1);
        }
        if (map) XMapRaised(dpy_, window);
        XSync(dpy_, False);
        // Children are left out: destroying a top-level window destroys its subwindows too, and a
        // second destroy of a child would raise an X error.
        if (!parent) made_.push_back(window);
        return window;
    }
    // Takes the window off the list as well, so that TearDown does not destroy it a second time.
    // The sync makes sure the server has handled the destruction before the test moves the clock.
    void Gone(Window window) {
        XDestroyWindow(dpy_, window);
        XSync(dpy_, False);
        made_.erase(std::remove(made_.begin(), made_.end(), window), made_.end());
    }
    void WorkArea(long x, long y, long w, long h) {
        // Position and size, not corners: (0, 40, 1920, 1040) means a layer from y = 40 down to y
        // = 1080. The elements are long for the same format 32 reason as the process id.
        const long values[] = {x, y, w, h};
        XChangeProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(values), 4);
        XSync(dpy_, False);
    }
    // Turns an X window id into the handle the display layer uses, so that tests can compare it
    // with picked and reported handles.
    static win::HWND H(Window window) { return static_cast<win::HWND>(win::XServer::WindowHandle(window)); }
    // Waits until the share state is `state` and the controller is idle.
    bool SharedAs(int state) {
        // Each poll first drains the UI thread, since the share moves on through work queued
        // there. Waiting for the controller to be idle as well keeps a test from acting in the
        // middle of a flow that has already set its state.
        return trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return av->GetShareState(true) == state && !Peer::Busy(mgr);
        });
    }
    // Moves the manual clock on by `ms` and lets the UI thread's timers run.
    void Ms(int ms) {
        clock->Advance(ms);
        toolkit::test::RunUntilIdle();
    }
    // A missing control or one of another type fails the test with the control's name, but the
    // null pointer is still returned and the test goes on.
    template <class T = toolkit::SWindow>
    static T* Ctl(toolkit::SHostWnd* host, const char* name) {
        auto* w = dynamic_cast<T*>(toolkit::test::Find(host, name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Pixels of a rendering that are not fully clear.
    static int Visible(const std::shared_ptr<toolkit::IBitmap>& bmp) {
        int n = 0;
        const uint8_t* p = bmp->GetPixelBits();
        // Four bytes per pixel with alpha in the fourth. Alpha of 16 or less counts as clear, so a
        // faint haze does not add to the total.
        for (int i = 0; i < bmp->Width() * bmp->Height(); ++i) n += p[i * 4 + 3] > 16 ? 1 : 0;
        return n;
    }

    static XvfbDisplay* xvfb_;
    // Borrowed from the display object; the fixture does not close it.
    Display* dpy_ = nullptr;
    // Top-level windows still alive, which TearDown has to destroy.
    std::vector<Window> made_;
};

XvfbDisplay* CapturePickersTest::xvfb_ = nullptr;

// ---- The window picker ----

class WindowPickerTest : public CapturePickersTest {
protected:
    // The action pane already exists as a window before Show, and it is owned by the picker's
    // window. Tests rely on this when they expect both to go together.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CapturePickersTest::SetUp());
        picker_ = CaptureWindowWnd::CreateWnd();
        ASSERT_NE(picker_, nullptr);
        hwnd_ = picker_->GetHwnd();
        pane_ = picker_->GetActionPane();
        ASSERT_TRUE(pane_->IsWindow());
        EXPECT_EQ(win::GetWindowOwner(pane_->GetHwnd()), hwnd_);
    }
    // A test may have closed the picker already, after which `picker_` must not be used. The saved
    // handle tells whether there is still something to close.
    void TearDown() override {
        if (win::IsWindow(hwnd_)) picker_->Close();
        toolkit::test::RunUntilIdle();
        CapturePickersTest::TearDown();
    }
    void Show() {
        // Null reports are stored too, so the length of `started_` is the number of times the
        // callback ran.
        picker_->Show([this](win::HWND w) { started_.push_back(w); });
    }
    SBoxSelectWnd* Box() { return Ctl<SBoxSelectWnd>(picker_, "box.select.wnd"); }
    // Asks by the saved handle and never through `picker_`, which may point to a destroyed window
    // by then.
    bool Closed() { return !win::IsWindow(hwnd_); }

    CaptureWindowWnd* picker_ = nullptr;
    win::HWND hwnd_ = nullptr;
    CaptureWindowWnd::CActionPaneWnd* pane_ = nullptr;
    std::vector<win::HWND> started_;
};

// The clearing in the base SetUp came before the picker was created, so the two calls expected
// here are all that creation and Show recorded together. The transparent style must be off at this
// stage because the layer itself has to receive the mouse.
TEST_F(WindowPickerTest, ShowCoversTheScreenTopmostInTheForeground) {
    Show();
    EXPECT_TRUE(picker_->IsWindowVisible());
    EXPECT_EQ(picker_->GetNativeWindowRect(), CRect(0, 0, 1920, 1080));
    EXPECT_NE(win::GetWindowExStyle(hwnd_) & win::WS_EX_TOPMOST, 0u);
    EXPECT_NE(win::GetWindowExStyle(hwnd_) & win::WS_EX_TOOLWINDOW, 0u);
    EXPECT_EQ(win::GetWindowExStyle(hwnd_) & win::WS_EX_TRANSPARENT, 0u);
    EXPECT_EQ(win::GetActiveWindow(), hwnd_);
    const auto calls = toolkit::test::WindowCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "SetForegroundWindow");
    EXPECT_EQ(calls[1].name, "BringWindowToTop");
}

// One table of pointed places: what the mouse outlines there and what a click there picks.
TEST_F(WindowPickerTest, PointedPlacesOutlineAndPickTheirTopLevelWindowOrNothing) {
    // Windows given this process id look like the test's own. The ordinary window has it too and
    // is still picked, so sharing the process does not rule a window out.
    const long self = getpid();
    // Created unmapped and shown just for its own row. The point of that row, (300, 300), also
    // lies in the Editor window, so a null result shows that a full-screen window is not picked
    // and hides what is beneath it.
    const Window cover = Make(0, 0, 0, 1920, 1080, "Cover", 0, false);
    Make(0, 1500, 100, 200, 200, "Hidden", 0, false);
    const Window parent = Make(0, 100, 100, 400, 300, "Editor");
    Make(parent, 20, 20, 100, 100, "EditorPart");
    const Window frame = Make(0, 700, 100, 400, 300, "ApplicationFrameWindow", self);
    // The frame's child from another process (4242) stands for the application. Its screen
    // rectangle is the frame's origin plus its offset: 700 + 10 and 100 + 30 give (710, 130), and
    // 380 x 260 more gives (1090, 390).
    const Window content = Make(frame, 10, 30, 380, 260, "AppContent", 4242);
    // Covers the frame's top 30 pixels and has the frame's own process id. The row's point (705,
    // 105) falls on this strip, outside the content, and still leads to the content window.
    Make(frame, 0, 0, 400, 30, "FrameTitle", self);
    const Window plain = Make(0, 1200, 500, 300, 200, "Plain", self);
    Show();
    const CRect none(0, 0, 0, 0);
    const struct {
        const char* place;
        CPoint pt;
        bool covered;  // the full-screen window is mapped on top
        CRect outline;
        win::HWND picks;
    } rows[] = {
        {"bare desktop", CPoint(1850, 1000), false, none, nullptr},
        {"full-screen window", CPoint(300, 300), true, none, nullptr},
        {"unmapped window", CPoint(1550, 150), false, none, nullptr},
        {"child window", CPoint(150, 150), false, CRect(100, 100, 500, 400), H(parent)},
        {"store-app frame", CPoint(705, 105), false, CRect(710, 130, 1090, 390), H(content)},
        {"ordinary window", CPoint(1300, 600), false, CRect(1200, 500, 1500, 700), H(plain)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.place);
        if (row.covered) XMapRaised(dpy_, cover);
        XSync(dpy_, False);
        // Clears the outline of the row before, so a rectangle seen after the move can't be a
        // leftover.
        Box()->SetSelectRect(none);
        ASSERT_TRUE(toolkit::test::MouseMove(picker_, row.pt));
        EXPECT_EQ(Box()->GetSelectRect(), row.outline);
        EXPECT_EQ(picker_->WindowUnderPoint(row.pt), row.picks);
        // Unmapped again at once, or the cover would hide the windows that the later rows point
        // at.
        if (row.covered) XUnmapWindow(dpy_, cover);
        XSync(dpy_, False);
    }
    // A click where nothing is outlined picks nothing; a click on the ordinary window picks it.
    ASSERT_TRUE(toolkit::test::ClickAt(picker_, CPoint(1850, 1000)));
    EXPECT_EQ(picker_->GetPickedWnd(), nullptr);
    EXPECT_FALSE(pane_->IsWindowVisible());
    ASSERT_TRUE(toolkit::test::ClickAt(picker_, CPoint(1300, 600)));
    EXPECT_EQ(picker_->GetPickedWnd(), H(plain));
    // Picking alone reports nothing; the callback waits for the start, a cancel or the loss of the
    // window.
    EXPECT_TRUE(started_.empty());
}

TEST_F(WindowPickerTest, APickFramesTheWindowWithThePaneBelowAndFollowsItsMovesOnTheTimer) {
    const Window window = Make(0, 200, 150, 400, 300, "Sheet");  // 4:3
    Show();
    // Drops the two calls made by Show, so that the ones counted below belong to the click.
    toolkit::test::ClearWindowCalls();
    ASSERT_TRUE(toolkit::test::ClickAt(picker_, CPoint(300, 250)));
    ASSERT_EQ(picker_->GetPickedWnd(), H(window));

    // A click-through frame 3 pixels around the window, no longer topmost, owned by the window; the pane under it.
    EXPECT_EQ(picker_->GetNativeWindowRect(), CRect(197, 147, 603, 453));
    EXPECT_EQ(pane_->GetNativeWindowRect(), CRect(197, 453, 603, 503));
    EXPECT_TRUE(pane_->IsWindowVisible());
    EXPECT_EQ(win::GetWindowExStyle(hwnd_) & (win::WS_EX_TOPMOST | win::WS_EX_TRANSPARENT), win::WS_EX_TRANSPARENT);
    EXPECT_EQ(win::GetWindowOwner(hwnd_), H(window));
    // In the picker's own coordinates: 400 x 300 plus 3 pixels on each side is 406 x 306.
    EXPECT_EQ(Box()->GetSelectRect(), CRect(0, 0, 406, 306)) << "the selection is the whole frame";
    // Both moved in one batch, with the pane's updates locked meanwhile.
    const auto batches = toolkit::test::AppliedBatches();
    // The batches were last cleared in SetUp, so a single one also shows that Show applied none.
    // The order inside it is part of the check: the pane first, then the frame.
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].size(), 2u);
    EXPECT_EQ(batches[0][0].hwnd, pane_->GetHwnd());
    EXPECT_EQ(batches[0][1].hwnd, hwnd_);
    const auto calls = toolkit::test::WindowCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "LockWindowUpdate");
    EXPECT_EQ(calls[0].hwnd, pane_->GetHwnd());
    // A null window in the second call is how LockWindowUpdate releases the lock.
    EXPECT_EQ(calls[1].hwnd, nullptr);
    // The masks lie over the bands outside the centred 16:9 part of the 406 x 306 frame: 25-pixel units, 225 high.
    toolkit::test::RunUntilIdle();
    // The 16:9 part is 400 x 225. The height left over is 306 - 225 = 81, and half of it rounded
    // down is 40, so the part runs from y = 40 to y = 265. The masks fill the rest, but stay
    // inside the 3-pixel frame: 3 to 40 above and 265 to 303 below.
    EXPECT_EQ(Ctl(picker_, "mask.top.wnd")->GetWindowRect(), CRect(3, 3, 403, 40));
    EXPECT_EQ(Ctl(picker_, "mask.bottom.wnd")->GetWindowRect(), CRect(3, 265, 403, 303));
    EXPECT_FALSE(Ctl(picker_, "mask.top.wnd")->IsVisible());

    // An X move is followed on the next 20 ms tick.
    XMoveWindow(dpy_, window, 600, 300);
    XSync(dpy_, False);
    // Half a period: the frame must still be at its old place. The second half completes the 20
    // ms.
    Ms(10);
    EXPECT_EQ(picker_->GetNativeWindowRect(), CRect(197, 147, 603, 453));
    Ms(10);
    EXPECT_EQ(picker_->GetNativeWindowRect(), CRect(597, 297, 1003, 603));
    EXPECT_EQ(pane_->GetNativeWindowRect(), CRect(597, 603, 1003, 653));
    // Counted before an idle tick, to show that the timer compares positions first and does not
    // apply the same placement again.
    const size_t followed = toolkit::test::AppliedBatches().size();
    Ms(20);
    EXPECT_EQ(toolkit::test::AppliedBatches().size(), followed) << "an unmoved window changes nothing";

    // Reaching below the full-screen height, the pane lies over the window's lower 50 pixels.
    XMoveWindow(dpy_, window, 600, 900);
    XSync(dpy_, False);
    Ms(20);
    // The window ends at y = 1200 and the frame at 1203, past the screen's 1080. The pane keeps
    // its 50-pixel height but now ends level with the frame, from 1153 to 1203, instead of
    // starting below it.
    EXPECT_EQ(picker_->GetNativeWindowRect(), CRect(597, 897, 1003, 1203));
    EXPECT_EQ(pane_->GetNativeWindowRect(), CRect(597, 1153, 1003, 1203));
    EXPECT_TRUE(started_.empty());
}

TEST_F(WindowPickerTest, AWindowGoneBeforeTheStartReportsNullOnceAndClosesThePicker) {
    const Window window = Make(0, 200, 150, 400, 300, "Sheet");
    Show();
    ASSERT_TRUE(toolkit::test::ClickAt(picker_, CPoint(300, 250)));
    ASSERT_EQ(picker_->GetPickedWnd(), H(window));
    // Saved now because `pane_` can't be asked for its handle once the picker has closed.
    const win::HWND pane = pane_->GetHwnd();
    Gone(window);
    Ms(20);
    // A second tick after the one that finds the window gone. The single entry in `started_` shows
    // that the null is not reported again.
    Ms(20);
    EXPECT_EQ(started_, std::vector<win::HWND>{nullptr});
    EXPECT_TRUE(Closed());
    EXPECT_FALSE(win::IsWindow(pane));
}

// A picker holds one pick at a time. While the picked window exists, a further Show gets its null
// before it returns and leaves the first callback in place.
TEST_F(WindowPickerTest, ASecondShowWhileThePickLivesAnswersNullAtOnce) {
    const Window window = Make(0, 200, 150, 400, 300, "Sheet");
    Show();
    ASSERT_TRUE(toolkit::test::ClickAt(picker_, CPoint(300, 250)));
    std::vector<win::HWND> second;
    picker_->Show([&](win::HWND w) { second.push_back(w); });
    EXPECT_EQ(second, std::vector<win::HWND>{nullptr});
    EXPECT_EQ(picker_->GetPickedWnd(), H(window));
    // The first pick goes on: its start still reports the window.
    ASSERT_TRUE(toolkit::test::Click(Ctl(pane_, "btn.share.start")));
    EXPECT_EQ(started_, std::vector<win::HWND>{H(window)});
    // Once the window is gone a new Show starts a new pick.
    Gone(window);
    // No time has passed since the window was destroyed, so the timer can't have noticed. Show
    // itself has to find that the old pick is dead. `second` stays at one entry because this call
    // is not refused.
    picker_->Show([&](win::HWND w) { second.push_back(w); });
    EXPECT_EQ(second.size(), 1u);
    EXPECT_EQ(picker_->GetPickedWnd(), nullptr);
}

TEST_F(WindowPickerTest, EscapeReportsNullBeforeTheStartAndDoesNothingAfter) {
    Show();
    // Key down alone: the picker is gone before a key up could reach it.
    ASSERT_TRUE(toolkit::test::KeyDown(picker_, win::VK_ESCAPE));
    EXPECT_EQ(started_, std::vector<win::HWND>{nullptr});
    EXPECT_TRUE(Closed());

    // The first picker is closed, so the second half needs a new one. The fixture's fields are set
    // again so that the helpers and TearDown work on the live picker.
    picker_ = CaptureWindowWnd::CreateWnd();
    ASSERT_NE(picker_, nullptr);
    hwnd_ = picker_->GetHwnd();
    pane_ = picker_->GetActionPane();
    started_.clear();
    const Window window = Make(0, 200, 150, 400, 300, "Sheet");
    Show();
    ASSERT_TRUE(toolkit::test::ClickAt(picker_, CPoint(300, 250)));
    ASSERT_TRUE(toolkit::test::Click(Ctl(pane_, "btn.share.start")));
    EXPECT_EQ(started_, std::vector<win::HWND>{H(window)});
    EXPECT_EQ(Ctl<toolkit::STabCtrl>(pane_, "tab.action.pane")->GetCurSel(), 1);
    ASSERT_TRUE(toolkit::test::SendKey(picker_, win::VK_ESCAPE));
    // The one entry is the start's own report: Escape neither adds a null nor closes the picker
    // once sharing has begun.
    EXPECT_EQ(started_.size(), 1u);
    EXPECT_FALSE(Closed());
    // The pane's clock counts from the start.
    for (int i = 0; i < 65; ++i) Ms(1000);
    EXPECT_EQ(toolkit::test::TextUtf8(Ctl(pane_, "start.time.secs")), "00:01:05");
}

// Cancel is pressed after a pick, so the null must reach the callback even though a valid window
// is selected.
TEST_F(WindowPickerTest, CancelReportsNullAndClosesPickerAndPane) {
    Make(0, 200, 150, 400, 300, "Sheet");
    Show();
    ASSERT_TRUE(toolkit::test::ClickAt(picker_, CPoint(300, 250)));
    const win::HWND pane = pane_->GetHwnd();
    ASSERT_TRUE(toolkit::test::Click(Ctl(pane_, "btn.share.cancel")));
    EXPECT_EQ(started_, std::vector<win::HWND>{nullptr});
    EXPECT_TRUE(Closed());
    EXPECT_FALSE(win::IsWindow(pane));
}

// Rendered before Show, when no window is picked, so the pane still has its own 500 x 50 size and
// not a frame's width. Of its 25000 pixels, more than 6000 must be visible.
TEST_F(WindowPickerTest, ThePaneRendersAtItsSize) {
    auto bmp = pane_->Render();
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Size(), toolkit::CSize(500, 50));
    EXPECT_GT(Visible(bmp), 6000);
    EXPECT_TRUE(pane_->RenderToPng(tmp.File("capture_action_pane.png")));
}

// With the real controller sharing the picked window: its destruction after the start ends the share, and the
// controller closes the picker.
TEST_F(CapturePickersTest, ASharedWindowThatDisappearsEndsTheShareAndThePickerCloses) {
    ASSERT_NO_FATAL_FAILURE(RoomWithAv());
    const Window window = Make(0, 200, 150, 400, 300, "Sheet");
    using NS_VelkanliveSdk::ScriptedSdk;
    // The device record carries the handle of the very window that the click will pick, so the
    // controller finds a device for it when the share starts.
    sdk->SetDevices(NS_VelkanliveSdk::AV_DEVICE_WINDOW,
                    {ScriptedSdk::ShareRecord(NS_VelkanliveSdk::AV_DEVICE_WINDOW, "win-x", "Sheet",
                                              reinterpret_cast<uintptr_t>(H(window)))});
    mgr->Shares().ShareWnd();
    CaptureWindowWnd* picker = IWndManager::Find<CaptureWindowWnd>(Get<IWndManager>());
    ASSERT_NE(picker, nullptr);
    const win::HWND hwnd = picker->GetHwnd();
    ASSERT_TRUE(toolkit::test::ClickAt(picker, CPoint(300, 250)));
    ASSERT_EQ(picker->GetPickedWnd(), H(window));
    ASSERT_TRUE(toolkit::test::Click(Ctl(picker->GetActionPane(), "btn.share.start")));
    ASSERT_TRUE(SharedAs(4)) << log.All();
    // Forgets the requests of opening the share, so the close counted at the end comes from the
    // window's disappearance.
    server.ClearRequests();

    Gone(window);
    Ms(20);
    // Both conditions are needed: the share state can reach 0 before the controller has closed the
    // picker.
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return av->GetShareState(true) == 0 && !win::IsWindow(hwnd);
    })) << log.All();
    EXPECT_EQ(IWndManager::Find<CaptureWindowWnd>(Get<IWndManager>()), nullptr);
    EXPECT_EQ(Requests(kFlowClosePath), 1u);
    EXPECT_FALSE(Peer::Busy(mgr));
}

// ---- The region picker ----

class RegionPickerTest : public CapturePickersTest {
protected:
    // Called by each test rather than from SetUp, so that a test can set the work area before the
    // layer is created.
    void Open() {
        picker_ = CaptureRegionWnd::CreateWnd();
        ASSERT_NE(picker_, nullptr);
        hwnd_ = picker_->GetHwnd();
        picker_->Show([this](const win::RECT* r) {
            // Counts null reports as well, while `regions_` takes just the real rectangles.
            // Together they tell a cancel (one call, no region) from a start (one call, one
            // region).
            ++calls_;
            if (r) regions_.push_back(CRect(r->left, r->top, r->right, r->bottom));
        });
        box_ = Ctl<SBoxSelectWndEx>(picker_, "box.select.wnd");
        ASSERT_NE(box_, nullptr);
    }
    void TearDown() override {
        if (win::IsWindow(hwnd_)) picker_->Close();
        toolkit::test::RunUntilIdle();
        CapturePickersTest::TearDown();
    }
    std::string Text(const char* name) { return toolkit::test::TextUtf8(Ctl(picker_, name)); }

    CaptureRegionWnd* picker_ = nullptr;
    win::HWND hwnd_ = nullptr;
    SBoxSelectWndEx* box_ = nullptr;
    int calls_ = 0;
    std::vector<CRect> regions_;
};

TEST_F(RegionPickerTest, TheLayerCoversTheWorkAreaAndStartReportsTheBoxLessItsFrameOnce) {
    WorkArea(0, 40, 1920, 1040);  // a 40-pixel top panel
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(picker_->IsWindowVisible());
    EXPECT_EQ(picker_->GetNativeWindowRect(), CRect(0, 40, 1920, 1080));
    EXPECT_NE(win::GetWindowExStyle(hwnd_) & win::WS_EX_TOPMOST, 0u);
    EXPECT_EQ(win::GetActiveWindow(), hwnd_);
    // Relative to the layer, which is 1920 x 1040: a 480 x 270 box in the centre starts at (1920 -
    // 480) / 2 = 720 and (1040 - 270) / 2 = 385.
    const CRect box = box_->GetWindowRect();
    EXPECT_EQ(box, CRect(720, 385, 1200, 655));
    EXPECT_EQ(Ctl(picker_, "capture.size.wnd")->GetWindowRect().bottom, box.top);
    EXPECT_EQ(Text("select.box.size"), "(480*270)");

    ASSERT_TRUE(toolkit::test::Click(Ctl(picker_, "btn.share.start")));
    EXPECT_EQ(calls_, 1);
    // In screen coordinates and without the 3-pixel frame: the top is 385 + 40 + 3 = 428 and the
    // bottom 655 + 40 - 3 = 692, while left and right are 723 and 1197.
    EXPECT_EQ(regions_, std::vector<CRect>{CRect(723, 428, 1197, 692)});
    EXPECT_EQ(Ctl<toolkit::STabCtrl>(picker_, "tab.action.pane")->GetCurSel(), 1);
    // The region has been handed out, so the box may no longer be moved or resized.
    EXPECT_TRUE(box_->IsDisabled());
    EXPECT_FALSE(Ctl(picker_, "tool.tip")->IsVisible());
    // Start pressed again (its page shown once more) reports nothing more.
    Ctl<toolkit::STabCtrl>(picker_, "tab.action.pane")->SetCurSel(0);
    ASSERT_TRUE(toolkit::test::Click(Ctl(picker_, "btn.share.start")));
    EXPECT_EQ(calls_, 1);

    for (int i = 0; i < 65; ++i) Ms(1000);
    EXPECT_EQ(Text("start.time.secs"), "00:01:05");
}

TEST_F(RegionPickerTest, ProposedBoxesAreHeldInsideTheLayerAndTheLabelShowsTheSize) {
    // The range leaves 20 pixels above the box for its size label and 30 below it for the action
    // pane. With no work area set, the layer takes the whole screen.
    ASSERT_NO_FATAL_FAILURE(Open());  // work area 1920 x 1080: the box lives in (0, 20) - (1920, 1050)
    // The box is shifted, not cut. At the right edge a 480-wide box from 1700 to 2180 goes back to
    // 1440 to 1920; at the top left it moves to (0, 20) and keeps its 480 x 270.
    const struct {
        const char* what;
        CRect proposed;
        CRect placed;
    } rows[] = {
        {"inside", CRect(100, 100, 740, 460), CRect(100, 100, 740, 460)},
        {"past the right edge", CRect(1700, 300, 2180, 570), CRect(1440, 300, 1920, 570)},
        {"top-left outside", CRect(-50, -30, 430, 240), CRect(0, 20, 480, 290)},
        {"past the bottom", CRect(200, 900, 680, 1170), CRect(200, 780, 680, 1050)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The same rectangle is tried on the bare calculation and then on the live box, so a
        // difference between the two would show.
        EXPECT_EQ(CaptureRegionWnd::KeepInside(picker_->GetClientRect(), row.proposed), row.placed);
        ASSERT_TRUE(box_->TryBox(row.proposed));
        EXPECT_EQ(box_->GetWindowRect(), row.placed);
        char size[32];
        std::snprintf(size, sizeof(size), "(%d*%d)", row.placed.Width(), row.placed.Height());
        EXPECT_EQ(Text("select.box.size"), size);
        const CRect label = Ctl(picker_, "capture.size.wnd")->GetWindowRect();
        EXPECT_EQ(label.TopLeft(), CPoint(row.placed.left, row.placed.top - 20));
        const CRect pane = Ctl(picker_, "tab.action.pane")->GetWindowRect();
        // The pane is 400 wide and 30 high, aligned with the box's right edge. For the lowest box,
        // ending at 1050, it ends exactly at the layer's 1080.
        EXPECT_EQ(pane, CRect(row.placed.right - 400, row.placed.bottom, row.placed.right, row.placed.bottom + 30));
    }
    // Moving the box by its label past the right edge leaves it flush with the edge at the same height.
    ASSERT_TRUE(box_->TryBox(CRect(100, 100, 580, 370)));
    const CPoint grip = Ctl(picker_, "capture.size.wnd")->GetWindowRect().CenterPoint();
    // Unheld, the box would reach from 1600 to 2080. It stops at 1440 to 1920 but still takes the
    // 50 pixels downwards, from y = 100 to 150.
    ASSERT_TRUE(toolkit::test::Drag(picker_, grip, CPoint(grip.x + 1500, grip.y + 50)));
    EXPECT_EQ(box_->GetWindowRect(), CRect(1440, 150, 1920, 420));
    EXPECT_EQ(Ctl(picker_, "capture.size.wnd")->GetWindowRect().TopLeft(), CPoint(1440, 130));
}

// The order of the rows matters. The custom button is pressed on the 4:3 box left by the row
// before and must leave that shape alone, while 16:9 has to reshape it.
TEST_F(RegionPickerTest, TheRatioButtonsSetTheBoxsRatiosAndTheTip) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // After each button, a wide and a tall corner drag from (100, 100) show the narrowest and widest ratios passed.
    const struct {
        const char* button;
        bool tip;
        CRect wide;
        CRect tall;
    } rows[] = {
        {"tool.ratio.4.3", false, CRect(100, 100, 740, 580), CRect(100, 100, 632, 499)},
        {"tool.ratio.custom", false, CRect(100, 100, 740, 460), CRect(100, 100, 632, 499)},
        {"tool.ratio.16.9", true, CRect(100, 100, 740, 460), CRect(100, 100, 804, 496)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button);
        ASSERT_TRUE(toolkit::test::Click(Ctl(picker_, row.button)));
        EXPECT_EQ(Ctl(picker_, "tool.tip")->IsVisible(), row.tip);
        const CRect r = box_->GetWindowRect();
        // Cross-multiplied to avoid rounding: 16:9 means width * 9 == height * 16, and 4:3 means
        // width * 3 == height * 4. The tip is shown for 16:9 alone, so it selects the ratio here.
        EXPECT_EQ(int64_t{r.Width()} * (row.tip ? 9 : 3), int64_t{r.Height()} * (row.tip ? 16 : 4));
        for (const CRect& expected : {row.wide, row.tall}) {
            ASSERT_TRUE(box_->TryBox(CRect(100, 100, 580, 370)));
            // The grab point is 5 pixels inside the lower right corner. The tall drag asks for 300
            // x 400: at 4:3 the height drops to 399 = 133 * 3 and the width becomes 133 * 4 = 532;
            // at 16:9 they are 44 * 9 = 396 and 44 * 16 = 704. The wide drag asks for 640 x 360,
            // which is 16:9 already, so 4:3 has to raise its height to 480.
            toolkit::test::Drag(picker_, CPoint(575, 365), expected == row.wide ? CPoint(740, 460) : CPoint(400, 500));
            EXPECT_EQ(box_->GetWindowRect(), expected);
        }
    }
}

// TearDown finds the handle dead afterwards and does not touch the closed picker.
TEST_F(RegionPickerTest, CancelReportsNullOnceAndCloses) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(toolkit::test::Click(Ctl(picker_, "btn.share.cancel")));
    EXPECT_EQ(calls_, 1);
    EXPECT_TRUE(regions_.empty());
    EXPECT_FALSE(win::IsWindow(hwnd_));
}

TEST_F(RegionPickerTest, RendersAtTheWorkAreasSize) {
    WorkArea(0, 40, 1920, 1040);
    ASSERT_NO_FATAL_FAILURE(Open());
    auto bmp = picker_->Render();
    ASSERT_NE(bmp, nullptr);
    // The picture follows the work area's 1040 pixels, not the screen's 1080.
    EXPECT_EQ(bmp->Size(), toolkit::CSize(1920, 1040));
    EXPECT_GT(Visible(bmp), 10000);
    EXPECT_TRUE(picker_->RenderToPng(tmp.File("capture_region.png")));
}

// Stop asks the real controller to end the region share and leaves the window open; the controller closes it when
// the share has ended.
TEST_F(CapturePickersTest, RegionStopEndsTheControllersShareWhichClosesThePicker) {
    ASSERT_NO_FATAL_FAILURE(RoomWithAv());
    mgr->Shares().ShareRegion();
    CaptureRegionWnd* picker = IWndManager::Find<CaptureRegionWnd>(Get<IWndManager>());
    ASSERT_NE(picker, nullptr);
    const win::HWND hwnd = picker->GetHwnd();
    ASSERT_TRUE(toolkit::test::Click(Ctl(picker, "btn.share.start")));
    ASSERT_TRUE(SharedAs(2)) << log.All();
    const auto opens = sdk->CallsOf("openScreenShare(");
    ASSERT_EQ(opens.size(), 1u);
    // No work area is set here, so the box starts at y = (1080 - 270) / 2 = 405. Less the 3-pixel
    // frame, the region runs from 408 to 672, and the SDK gets it unchanged.
    EXPECT_EQ(opens[0].text, "openScreenShare(screen-1,723,408,1197,672,10)");
    server.ClearRequests();
    // The platform's answer to the flow's close waits at a gate: until it comes the share goes on, and so does the
    // picker (a quick answer could otherwise end the share within the click).
    vktest::ReplyGate gate;
    server.RouteHandler("*", kFlowClosePath, gate.Hold(sessiontest::Reply("0", Json::Value(Json::objectValue))));

    ASSERT_TRUE(toolkit::test::Click(Ctl(picker, "btn.share.stop")));
    // The close request has now reached the server and is held there, so the share can't have
    // ended through its answer when the window is checked.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return gate.Held() >= 1; }));
    toolkit::test::RunUntilIdle();
    EXPECT_TRUE(win::IsWindow(hwnd)) << "the picker does not close itself";
    // Lets the answer through; from here the controller may end the share and close the picker.
    gate.Open();
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return av->GetShareState(true) == 0 && !win::IsWindow(hwnd);
    })) << log.All();
    EXPECT_EQ(Requests(kFlowClosePath), 1u);
    EXPECT_EQ(IWndManager::Find<CaptureRegionWnd>(Get<IWndManager>()), nullptr);
}

}  // namespace
