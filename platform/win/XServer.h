// The display layer's connection to an X server: the second source of the display layer's monitors, metrics and
// windows (Display.h, Gdi.h, DesktopWindow.h answer from it once it is open); the toolkit's windows have a connection
// of their own (XWindows.h), and so do the screen's pixels and the cursor (x11capture/XCapture.h, opened on the same
// display with this one). Opened on the display name its first caller gives; XInitThreads runs first, every call is
// serialised by one lock, and protocol errors (a window that vanished) become failed calls instead of ending the
// process (x11capture/XErrors.h).
//
// Windows are named by pointer-sized handles that carry a tag bit above every user-space address, so they never
// collide with the layer's own window records. Geometry and pixels here are physical; the display layer converts to
// logical coordinates where a test set a logical screen size.
//
// Not provided: events, drawing, input, pixels (x11capture/XCapture.h), more than screen 0.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct _XDisplay;

namespace win {

struct XMonitor {
    long x = 0;
    long y = 0;
    long width = 0;
    long height = 0;
    bool primary = false;
    std::string name;
};

// What the window calls need of one X window.
struct XWindowFacts {
    bool mapped = false;    // map state other than unmapped
    bool viewable = false;  // mapped and all its ancestors mapped
    bool iconic = false;    // WM_STATE iconic or _NET_WM_STATE_HIDDEN
    bool overrideRedirect = false;
    bool topLevel = false;   // a child of the root, or a client a window manager lists in _NET_CLIENT_LIST
    bool normalType = true;  // no _NET_WM_WINDOW_TYPE, or normal or dialog
    long x = 0;              // outer rectangle (border included) in root coordinates
    long y = 0;
    long width = 0;
    long height = 0;
    int border = 0;  // the X border width
    unsigned long parent = 0;
    std::string className;  // WM_CLASS class
    std::string title;      // _NET_WM_NAME, else WM_NAME
    uint32_t pid = 0;       // _NET_WM_PID, 0 when absent
};

class XServer {
public:
    // Opens the connection on `name` (empty: $DISPLAY) unless one is open; true when a connection is open.
    static bool Open(const std::string& name);
    // The open connection, or null.
    static XServer* Instance();

    static bool IsWindowHandle(const void* handle);
    static void* WindowHandle(unsigned long window);
    static unsigned long WindowOf(const void* handle);

    ~XServer();

    unsigned long Root() const { return root_; }
    long ScreenWidth() const { return screenWidth_; }
    long ScreenHeight() const { return screenHeight_; }

    // RandR monitors in the server's order; the whole screen when the server lists none.
    std::vector<XMonitor> Monitors();
    // Top-level windows from the top of the stacking order, or _NET_CLIENT_LIST when a window manager keeps one.
    std::vector<unsigned long> TopLevelWindows();
    // Children of `window`, topmost first.
    std::vector<unsigned long> Children(unsigned long window);
    bool Facts(unsigned long window, XWindowFacts* facts);
    bool Exists(unsigned long window);
    // The deepest viewable window at the root point (x, y): the topmost child of the root there, then its topmost
    // child there, and so on. Windows in `skip` are passed over with their children; input-only windows never
    // answer. 0 when only the root is there.
    unsigned long WindowAt(long x, long y, const std::set<unsigned long>& skip);
    // The work area of the current desktop: the root's _NET_WORKAREA entry for _NET_CURRENT_DESKTOP (0 when that is
    // absent or beyond the list); false when the root has no work area.
    bool WorkArea(XMonitor* area);

private:
    XServer() = default;
    bool Connect(const std::string& name);
    unsigned long Intern(const char* name);
    std::vector<unsigned long> LongProperty(unsigned long window, unsigned long property, unsigned long type);
    std::string TextProperty(unsigned long window, const char* property);

    std::mutex mutex_;
    _XDisplay* display_ = nullptr;
    unsigned long root_ = 0;
    long screenWidth_ = 0;
    long screenHeight_ = 0;
};

}  // namespace win
