// The stand-in's screen-capture library behind the zego_screencapture_* functions: the screen list (platform/win's
// monitors unless a test sets a list), the target (a screen by name, a rectangle of the desktop or a window), and a
// capture thread that grabs the target's pixels from the X server (x11capture/Grab.h, the same capture the core road's
// screen sources read through GDI) with the cursor drawn in, at a steady rate on the clock layer, and hands each
// frame (I420 or BGRA) to the frame notification.
//
// Screens and rectangles are in the display layer's desktop coordinates (logical where the display is scaled) and
// are read in physical pixels; a window is a display-layer handle of an X window (or its X id). A target that cannot
// be read (no X server, a screen that is no monitor of the display, a window that is gone) gives no frames and one
// error notification (zego/ZegoCodes.h: kScreenErr*) each time it goes from readable to not; the capture keeps
// running until it is stopped, so a window that shows again (restored from minimised) is captured again. A window
// that moves or changes its size is reported through the window-moved notification.
//
// Threads: every method is safe from any thread. Frames come on the capture thread; errors and window moves on the
// SDK's event thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "hub/LayerLog.h"
#include "x11capture/Grab.h"
#include "zego/CallRecorder.h"
#include "zego/CallbackSlot.h"
#include "zego/FrameTicker.h"
#include "zego/ScreenCapture.h"

namespace hub {
class CallbackThread;
}

namespace zego {

class ScreenCapturer {
public:
    // A screen as a test lists it (a listed name that is no monitor of the display cannot be read).
    struct Screen {
        std::string name;
        int width = 0;
        int height = 0;
        bool primary = false;
    };
    // What the capture aims at.
    struct Target {
        enum class Kind { kNone, kScreen, kRect, kWindow };
        Kind kind = Kind::kNone;
        std::string screen;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        void* window = nullptr;
    };

    ScreenCapturer(CallRecorder& recorder, hub::CallbackThread& events);
    ~ScreenCapturer();
    ScreenCapturer(const ScreenCapturer&) = delete;
    ScreenCapturer& operator=(const ScreenCapturer&) = delete;

    // ---- the library's calls ----
    void RegErrorNotify(zego_screencapture_error_notify notify, void* user);
    void RegWindowMovedNotify(zego_screencapture_window_moved_notify notify, void* user);
    void RegFrameNotify(zego_screencapture_frame_notify notify, void* user);
    int Init();
    void Uninit();
    void SetLogLevel(int level, const char* folder);
    const zego_screencapture_screen_item* EnumScreens(uint32_t* count);
    int SetPixelFormat(int format);
    int SetTargetScreen(const char* name);
    int SetTargetRect(int x, int y, int width, int height);
    int SetTargetWindow(void* window);
    int SetWindowMethod(int method);
    int StartCapture();
    int IsCapturing();
    void StopCapture();

    // ---- test controls ----
    // The screens listed (empty: platform/win's monitors).
    void SetScreens(const std::vector<Screen>& screens);
    void SetFrameRate(int fps);
    void InjectError(int error);
    void InjectWindowMoved(void* window, int left, int top, int width, int height);
    Target CurrentTarget() const;
    int WindowMethod() const;
    int PixelFormat() const;
    bool Capturing() const;
    // Stopped, uninitialised, notifications unregistered, the screen list back to platform/win's.
    void Reset();

private:
    template <typename F>
    struct Notify {
        F fn = nullptr;
        void* user = nullptr;
        explicit operator bool() const { return fn != nullptr; }
    };

    // With mutex_ held.
    std::vector<Screen> ScreensLocked() const;
    // The frame of one tick, handed to the frame notification.
    void Tick(uint64_t index);
    // Grabs the target's pixels: 0, or the error to report.
    int Grab(const Target& target, x11capture::Picture* picture);
    // Hands the picture to the frame notification in the pixel format.
    void Hand(const x11capture::Picture& picture, int pixelFormat);

    CallRecorder& recorder_;
    hub::CallbackThread& events_;
    hub::LayerLog log_;
    CallbackSlot<Notify<zego_screencapture_error_notify>> errorNotify_;
    CallbackSlot<Notify<zego_screencapture_window_moved_notify>> movedNotify_;
    CallbackSlot<Notify<zego_screencapture_frame_notify>> frameNotify_;
    FrameTicker ticker_;
    mutable std::mutex mutex_;
    bool initialised_ = false;
    bool capturing_ = false;
    int pixelFormat_ = 1;
    int windowMethod_ = 0;
    int fps_ = 15;
    Target target_;
    std::vector<Screen> screens_;      // empty: platform/win's monitors
    bool readable_ = true;             // the capture thread's: whether the last tick could read the target
    x11capture::Area lastWindowArea_;  // the capture thread's: where the window target was at the last tick
    bool windowSeen_ = false;
    void* lastWindow_ = nullptr;                          // the capture thread's: the window lastWindowArea_ belongs to
    std::vector<zego_screencapture_screen_item> listed_;  // what the last EnumScreens handed out
};

}  // namespace zego
