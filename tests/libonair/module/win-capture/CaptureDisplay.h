// Test fixture of the capture tests: an Xvfb server of their own (3840x1080x24 with two RandR monitors side by side,
// started once per test program on a free display), the display layer connected to it, and a connection of the
// test's own that paints the root, makes windows and moves the pointer.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace onair_test {

struct TestWindowSpec {
    int x = 100;
    int y = 100;
    int width = 400;
    int height = 300;
    uint32_t colour = 0xFF0000;
    int border = 0;
    std::string className = "TestWindow";
    std::string title = "Test window";
    bool map = true;
    bool ownPid = false;    // _NET_WM_PID of this process
    bool hidden = false;    // _NET_WM_STATE_HIDDEN
    bool toolType = false;  // _NET_WM_WINDOW_TYPE_UTILITY
    bool overrideRedirect = false;
    Window parent = 0;  // 0: the root
};

class CaptureDisplay {
public:
    static constexpr int kScreenWidth = 3840;
    static constexpr int kScreenHeight = 1080;

    // Starts the server and connects the display layer on first use; false when that failed.
    static bool Ready();
    static CaptureDisplay& Get();
    ~CaptureDisplay();

    Display* X() const { return display_; }
    const std::string& Name() const { return name_; }

    Window MakeWindow(const TestWindowSpec& spec);
    void SetHidden(Window window, bool hidden);
    // Destroys one window MakeWindow made, as a program closing it would.
    void DestroyWindow(Window window);
    // The root's _NET_CLIENT_LIST, as a window manager keeps it; empty: no window manager.
    void SetClientList(const std::vector<Window>& clients);
    // Destroys every window MakeWindow made, drops the client list, blackens the root and moves the pointer to the far
    // corner.
    void Clear();
    void FillRoot(int x, int y, int width, int height, uint32_t colour);
    // A square cursor of `size` in `colour` with its hotspot at (hotX, hotY), defined on the root.
    void SetCursor(int size, uint32_t colour, int hotX, int hotY);
    void MovePointer(int x, int y);
    void Sync();

private:
    CaptureDisplay() = default;
    bool Start();

    Display* display_ = nullptr;
    std::string name_;
    std::vector<Window> windows_;
};

}  // namespace onair_test
