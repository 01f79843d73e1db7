// The stand-in's screen-capture library behind the zego_screencapture_* functions: the screen list (platform/win's
// monitors unless a test sets a list), the target (a screen by name, a rectangle or a window), and a capture thread
// that makes a test-pattern frame of the target's size (I420 or BGRA) at a steady rate on the clock layer and hands
// it to the frame notification.
//
// Threads: every method is safe from any thread. Frames come on the capture thread; errors and window moves on the
// SDK's event thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hub/LayerLog.h"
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
    // A screen as a test lists it.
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
    // A window's size (default 640 x 360).
    void SetWindowSize(void* window, int width, int height);
    void SetFrameRate(int fps);
    void InjectError(int error);
    void InjectWindowMoved(void* window, int left, int top, int width, int height);
    Target CurrentTarget() const;
    int WindowMethod() const;
    int PixelFormat() const;
    bool Capturing() const;
    // Stopped, uninitialised, notifications unregistered, the screen list and sizes back to platform/win's.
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
    std::vector<Screen> screens_;  // empty: platform/win's monitors
    std::map<void*, std::pair<int, int>> windowSizes_;
    std::vector<zego_screencapture_screen_item> listed_;  // what the last EnumScreens handed out
};

}  // namespace zego
