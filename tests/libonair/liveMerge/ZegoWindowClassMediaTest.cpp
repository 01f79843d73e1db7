// The capture method the Zego adapter chooses for real X windows: a window whose WM_CLASS contains "chrome" is
// captured by bit-blit, a plain one by the default method.
#include <gtest/gtest.h>

#include "liveMerge/impl_zego/CVKLiveAPI_Zego.h"
#include "win/WindowClass.h"
#include "win/XServer.h"

// Xlib's macros (None, Bool, ...) clash with gtest's names: its headers come last.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

// A top-level X window with a WM_CLASS, for the life of the object.
class ClassedWindow {
public:
    ClassedWindow(Display* display, const char* name, const char* className) : display_(display) {
        window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 48, 0, 0, 0);
        XClassHint hint;
        hint.res_name = const_cast<char*>(name);
        hint.res_class = const_cast<char*>(className);
        XSetClassHint(display, window_, &hint);
        XSync(display, False);
    }
    ~ClassedWindow() {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }
    uintptr_t Handle() const { return static_cast<uintptr_t>(window_); }

private:
    Display* display_;
    Window window_;
};

TEST(ZegoWindowClassMediaTest, ChromeClassWindowsUseBitBltAndPlainOnesTheDefault) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X display";
    {
        ClassedWindow chrome(display, "chromium", "Chrome_WidgetWin_1");
        ClassedWindow plain(display, "xterm", "XTerm");
        EXPECT_EQ(win::GetWindowClassName(chrome.Handle()), "Chrome_WidgetWin_1");
        EXPECT_EQ(win::GetWindowClassName(plain.Handle()), "XTerm");
        // The display layer's window list hands out tagged handles for the same windows.
        const auto tagged = reinterpret_cast<uintptr_t>(win::XServer::WindowHandle(chrome.Handle()));
        EXPECT_NE(tagged, chrome.Handle());
        EXPECT_EQ(win::GetWindowClassName(tagged), "Chrome_WidgetWin_1");
        EXPECT_EQ(VKLiveMergeInter::ZegoWindowCaptureMethod(0, tagged), 3);
        EXPECT_EQ(VKLiveMergeInter::ZegoWindowCaptureMethod(0, chrome.Handle()), 3);
        EXPECT_EQ(VKLiveMergeInter::ZegoWindowCaptureMethod(0, plain.Handle()), 2);
        EXPECT_EQ(VKLiveMergeInter::ZegoWindowCaptureMethod(1, chrome.Handle()), 1);
    }
    // A window that is gone has no class.
    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);
    EXPECT_EQ(win::GetWindowClassName(static_cast<uintptr_t>(gone)), "");
    XCloseDisplay(display);
}

}  // namespace
