// An X server of the test process's own: Xvfb started on first use on a free display (-displayfd), 1920x1080x24,
// without a window manager, ended when the process exits. The test's own connection to it plays pointer and key
// input through XTest, reads windows' properties and geometry, sends window-manager messages and takes screenshots
// (XGetImage, written as PNG with cairo).
//
// Threads: the test's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace vktest {

class XvfbDisplay {
public:
    // The process's server, started on the first call; null when Xvfb cannot start (the reason in LastError).
    static XvfbDisplay* Get();
    // A connection to an X server that runs already (":N"), which it does not own or end: the display of a program
    // that drives another one's windows. Null when it cannot connect or the server has no XTest.
    static XvfbDisplay* Attach(const std::string& name);
    static const std::string& LastError();
    // Another X server of the screen `screen` ("WIDTHxHEIGHTxDEPTH"), without the test's connection, owned by the
    // caller and ended with it: a display for a program that another one drives on a screen of another size. Null
    // when Xvfb cannot start (the reason in LastError).
    static std::unique_ptr<XvfbDisplay> StartScreen(const std::string& screen);
    ~XvfbDisplay();
    // Get, and makes the server the display of the host windows of applications made from now on (DISPLAY and
    // VKLIVE_UI=x11), for the set-up of X window tests. HeadlessAgain puts VKLIVE_UI back to "headless".
    static XvfbDisplay* ForHostWindows();
    static void HeadlessAgain();

    // ":N", for DISPLAY.
    const std::string& Name() const { return name_; }
    _XDisplay* Connection() const { return dpy_; }

    // Pointer and keys (XTest), in root coordinates; each call flushes.
    void MoveTo(int x, int y);
    void Click(int x, int y, unsigned button = 1);
    void Button(unsigned button, bool press);
    // Presses and releases the key of a keysym (with Shift when the keysym needs it).
    void Key(unsigned long keysym);
    void KeyDown(unsigned long keysym, bool press);
    // Types printable ASCII.
    void Type(const std::string& text);

    // What the server knows of a window.
    bool Viewable(unsigned long window);
    bool Mapped(unsigned long window);
    bool Exists(unsigned long window);
    // Root coordinates and size.
    bool Geometry(unsigned long window, int* x, int* y, int* width, int* height);
    int Depth(unsigned long window);
    std::string TextProperty(unsigned long window, const std::string& property);
    std::vector<std::string> AtomProperty(unsigned long window, const std::string& property);
    uint32_t Pid(unsigned long window);
    // Whether the window's WM hints carry the urgency hint.
    bool Urgent(unsigned long window);
    std::vector<unsigned long> TopLevelWindows();
    // The window that has the keyboard focus (0 for none or the root).
    unsigned long KeyboardFocus();

    // Window-manager moves: resizing, raising above its siblings, the close request, replacing _NET_WM_STATE with the
    // named states.
    void Resize(unsigned long window, int width, int height);
    void Raise(unsigned long window);
    void SendDeleteWindow(unsigned long window);
    void SetWmState(unsigned long window, const std::vector<std::string>& states);
    // The root's _NET_WORKAREA as a window manager sets it: x, y, width and height of the one desktop; an empty
    // area removes the property.
    void SetWorkArea(const std::vector<long>& area);

    // The window's pixels as premultiplied ARGB (0xAARRGGBB; opaque for windows without alpha), row by row.
    bool Screenshot(unsigned long window, std::vector<uint32_t>* pixels, int* width, int* height);
    // The same, written as a PNG file.
    bool SaveScreenshot(unsigned long window, const std::string& path);

    void Sync();

    // Calls `pump` and checks `done` until it holds or `timeoutMs` of real time have passed (a short sleep between
    // rounds); answers whether it held.
    static bool PumpUntil(const std::function<void()>& pump, const std::function<bool()>& done, int timeoutMs = 20000);

private:
    XvfbDisplay() = default;
    bool Start();
    bool Spawn(const std::string& screen);
    bool Connect();
    void Stop();
    unsigned long Intern(const std::string& name);

    int pid_ = -1;
    std::string name_;
    _XDisplay* dpy_ = nullptr;
};

// Premultiplied ARGB of a straight-alpha BGRA picture (the toolkit's bitmaps), for comparing with screenshots.
std::vector<uint32_t> PremultipliedFromBgra(const uint8_t* bgra, int width, int height);
// The largest difference of one channel between two pictures of the same size; -1 when the sizes differ.
int LargestChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

}  // namespace vktest
