// The desktop calls the window pickers make, on the tests' own Xvfb (no window manager): the window at a screen point
// through the stacking order down to the deepest child, passing over unmapped windows and the layer's own windows
// while they are transparent to hit tests; a window's children by FindWindowEx; the work area from _NET_WORKAREA with
// the full-screen height following it; and the loaded-library look-up that finds no "dwmapi.dll".
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ToolkitFixture.h"
#include "support/x11/XvfbDisplay.h"
#include "win/DesktopWindow.h"
#include "win/Display.h"
#include "win/ModuleHandle.h"
#include "win/Paint.h"
#include "win/Window.h"
#include "win/WindowState.h"
#include "win/XServer.h"
#include "win/XWindows.h"

// Xlib comes last: its macros (None, Bool, Status) would break the headers above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
// clang-format on

namespace toolkit {
namespace {

using vktest::XvfbDisplay;

class DesktopHitTest : public ToolkitFixture {
protected:
    static void SetUpTestSuite() { xvfb_ = XvfbDisplay::ForHostWindows(); }
    static void TearDownTestSuite() { XvfbDisplay::HeadlessAgain(); }

    void SetUp() override {
        ASSERT_NE(xvfb_, nullptr) << XvfbDisplay::LastError();
        ToolkitFixture::SetUp();
        ASSERT_TRUE(app_->UsesX11());
        dpy_ = xvfb_->Connection();
    }
    void TearDown() override {
        for (Window w : made_) XDestroyWindow(dpy_, w);
        XDeleteProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, "_NET_WORKAREA", False));
        XDeleteProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, "_NET_CURRENT_DESKTOP", False));
        XSync(dpy_, False);
        ToolkitFixture::TearDown();
    }

    // A plain window of the class `className` (and the process `pid` when not 0), mapped on top unless `map` is false.
    Window Make(Window parent, int x, int y, int w, int h, const std::string& className, long pid = 0,
                bool map = true) {
        XSetWindowAttributes a{};
        a.background_pixel = 0x3366CC;
        Window window =
            XCreateWindow(dpy_, parent ? parent : DefaultRootWindow(dpy_), x, y, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &a);
        std::string instance = "test";
        std::string cls = className;
        XClassHint hint{instance.data(), cls.data()};
        XSetClassHint(dpy_, window, &hint);
        if (pid != 0) {
            XChangeProperty(dpy_, window, XInternAtom(dpy_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pid), 1);
        }
        if (map) XMapRaised(dpy_, window);
        XSync(dpy_, False);
        if (!parent) made_.push_back(window);
        return window;
    }
    void SetCardinals(const char* property, const std::vector<long>& values) {
        XChangeProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, property, False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()),
                        static_cast<int>(values.size()));
        XSync(dpy_, False);
    }
    static win::HWND H(Window window) { return static_cast<win::HWND>(win::XServer::WindowHandle(window)); }
    static win::HWND At(int x, int y) { return win::WindowFromPoint(win::POINT{x, y}); }
    static bool Until(const std::function<bool()>& done) {
        return XvfbDisplay::PumpUntil([] { test::RunUntilIdle(); }, done);
    }

    static XvfbDisplay* xvfb_;
    Display* dpy_ = nullptr;
    std::vector<Window> made_;
};

XvfbDisplay* DesktopHitTest::xvfb_ = nullptr;

TEST_F(DesktopHitTest, TheWindowAtAPointIsTheTopmostViewableOneDownToItsDeepestChild) {
    const Window lower = Make(0, 100, 100, 400, 300, "Lower");
    const Window child = Make(lower, 10, 10, 50, 50, "Child");
    const Window upper = Make(0, 300, 200, 300, 200, "Upper");
    Make(0, 700, 100, 200, 200, "Unmapped", 0, false);
    const struct {
        int x;
        int y;
        win::HWND expected;
    } rows[] = {
        {300, 150, H(lower)},                   // only the lower window there
        {350, 250, H(upper)},                   // the upper window covers the lower one
        {115, 115, H(child)},                   // a child answers itself
        {750, 150, win::GetDesktopWindow()},    // an unmapped window is not there
        {1800, 1000, win::GetDesktopWindow()},  // nothing at all
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x << "," << row.y);
        EXPECT_EQ(At(row.x, row.y), row.expected);
    }
    // The climb a picker makes: the child is a child window whose parent is the top-level window.
    EXPECT_NE(win::GetWindowStyle(H(child)) & win::WS_CHILD, 0u);
    EXPECT_EQ(win::GetParent(H(child)), H(lower));
    EXPECT_EQ(win::GetParent(H(lower)), nullptr);
}

TEST_F(DesktopHitTest, TheLayersOwnWindowIsPassedOverWhileItIsTransparentToHitTests) {
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, win::WS_POPUP, win::WS_EX_TOOLWINDOW, 1000, 100, 300, 200), nullptr);
    host.ShowWindow(win::SW_SHOWNORMAL);
    const win::HWND own = win::XDesktopHandle(host.GetHwnd());
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(Until([&] { return xvfb_->Viewable(win::XServer::WindowOf(own)); }));
    const Window below = Make(0, 950, 50, 500, 400, "Below");
    XRaiseWindow(dpy_, win::XServer::WindowOf(own));
    XSync(dpy_, False);
    // The input shape the server keeps: no rectangle lets the pointer reach the window.
    auto inputRects = [&] {
        win::test::SyncXWindows();
        int count = -1;
        int ordering = 0;
        XRectangle* rects = XShapeGetRectangles(dpy_, win::XServer::WindowOf(own), ShapeInput, &count, &ordering);
        if (rects != nullptr) XFree(rects);
        return count;
    };
    EXPECT_EQ(At(1100, 200), own);
    EXPECT_GT(inputRects(), 0);
    win::SetWindowExStyle(host.GetHwnd(), win::GetWindowExStyle(host.GetHwnd()) | win::WS_EX_TRANSPARENT);
    EXPECT_EQ(At(1100, 200), H(below));
    EXPECT_EQ(inputRects(), 0);
    win::SetWindowExStyle(host.GetHwnd(), win::GetWindowExStyle(host.GetHwnd()) & ~win::WS_EX_TRANSPARENT);
    EXPECT_EQ(At(1100, 200), own);
    EXPECT_GT(inputRects(), 0);
    // Owned by another client's window, the window is transient for it.
    win::SetWindowOwner(host.GetHwnd(), H(below));
    win::test::SyncXWindows();
    Window transientFor = None;
    EXPECT_NE(XGetTransientForHint(dpy_, win::XServer::WindowOf(own), &transientFor), 0);
    EXPECT_EQ(transientFor, below);
    host.DestroyWindow();
}

TEST_F(DesktopHitTest, FindWindowExWalksChildrenTopFirstWithClassAndTitleFilters) {
    const Window frame = Make(0, 100, 100, 400, 300, "PickerFrame", 1000);
    const Window first = Make(frame, 0, 0, 100, 100, "FrameChild", 1000);
    const Window second = Make(frame, 0, 0, 400, 300, "AppContent", 4242);
    EXPECT_EQ(win::FindWindowEx(H(frame), nullptr, nullptr, nullptr), H(second));
    EXPECT_EQ(win::FindWindowEx(H(frame), H(second), nullptr, nullptr), H(first));
    EXPECT_EQ(win::FindWindowEx(H(frame), H(first), nullptr, nullptr), nullptr);
    EXPECT_EQ(win::FindWindowEx(H(frame), nullptr, "FrameChild", nullptr), H(first));
    EXPECT_EQ(win::FindWindowEx(H(frame), nullptr, "AppContent", "no such title"), nullptr);
    EXPECT_EQ(win::FindWindowEx(nullptr, nullptr, "PickerFrame", nullptr), H(frame));
    win::DWORD pid = 0;
    win::GetWindowThreadProcessId(H(second), &pid);
    EXPECT_EQ(pid, 4242u);
}

TEST_F(DesktopHitTest, TheWorkAreaFollowsTheCurrentDesktopsEntryAndTheFullScreenHeightFollowsIt) {
    win::RECT area;
    ASSERT_TRUE(win::SystemParametersInfo(win::SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.bottom, 1080);
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CYFULLSCREEN), 1080);

    SetCardinals("_NET_WORKAREA", {0, 40, 1920, 1040, 10, 0, 800, 600});
    const struct {
        long desktop;  // -1: no _NET_CURRENT_DESKTOP
        win::RECT expected;
    } rows[] = {
        {-1, win::RECT{0, 40, 1920, 1080}},
        {0, win::RECT{0, 40, 1920, 1080}},
        {1, win::RECT{10, 0, 810, 600}},
        {7, win::RECT{0, 40, 1920, 1080}},  // beyond the list: the first entry
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.desktop);
        if (row.desktop >= 0) SetCardinals("_NET_CURRENT_DESKTOP", {row.desktop});
        ASSERT_TRUE(win::SystemParametersInfo(win::SPI_GETWORKAREA, 0, &area, 0));
        EXPECT_EQ(area.left, row.expected.left);
        EXPECT_EQ(area.top, row.expected.top);
        EXPECT_EQ(area.right, row.expected.right);
        EXPECT_EQ(area.bottom, row.expected.bottom);
        EXPECT_EQ(win::GetSystemMetrics(win::SM_CYFULLSCREEN), row.expected.bottom - row.expected.top);
        EXPECT_EQ(win::GetSystemMetrics(win::SM_CXFULLSCREEN), row.expected.right - row.expected.left);
        EXPECT_EQ(win::GetSystemMetrics(win::SM_CYSCREEN), 1080);
    }
    EXPECT_FALSE(win::SystemParametersInfo(0x0001, 0, &area, 0));
}

TEST(LoadedLibraries, DwmapiIsNotLoadedAndNothingExportsByName) {
    EXPECT_EQ(win::GetModuleHandle("dwmapi.dll"), nullptr);
    EXPECT_NE(win::GetModuleHandle("KERNEL32.DLL"), nullptr);
    EXPECT_NE(win::GetModuleHandle("kernel32"), nullptr);
    EXPECT_NE(win::GetModuleHandle(nullptr), nullptr);
    EXPECT_EQ(win::GetProcAddress(win::GetModuleHandle("kernel32"), "IsWow64Process"), nullptr);
}

}  // namespace
}  // namespace toolkit
