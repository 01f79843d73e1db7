// The capture tests' Xvfb server and painter connection.
#include "libonair/module/win-capture/CaptureDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "win/Display.h"

namespace onair_test {
namespace {

// Made before the display layer connects, so it ends after the layer closed its connection: the painter connection
// closes, then the server is killed.
struct Server {
    // Declared first and so destroyed last: the server's log file lies in this directory while the
    // process runs.
    vktest::TempDir dir{"xvfb"};
    vktest::ChildProcess process;
    // Null until the first Ready. Set while ready is still false, it marks a start that failed.
    std::unique_ptr<CaptureDisplay> display;
    bool ready = false;
};

// A function-local static is built on first use and destroyed at program exit, which gives one
// server per test program.
Server& TheServer() {
    static Server server;
    return server;
}

// The display number Xvfb wrote, once it accepts clients; -1 after about ten seconds.
int ReadDisplayNumber(const std::string& log) {
    // 200 attempts 50 ms apart make the ten seconds. The file is reopened and read from its
    // beginning on each attempt, since the server may still be writing to it.
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            // The log can hold other output, so only a line made up of digits counts. The empty
            // check is needed because all_of is true for an empty line, on which stoi would throw.
            if (!line.empty() && std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isdigit(c); }))
                return std::stoi(line);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// False for only_if_exists makes the server create a name it does not know yet.
Atom Intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

void AddMonitor(Display* display, const char* name, int x, bool primary) {
    // Zeroed, so the monitor has no outputs attached and is just a named rectangle of the screen.
    // LEFT covers x from 0 to 1919, RIGHT from 1920 to 3839.
    XRRMonitorInfo monitor{};
    monitor.name = Intern(display, name);
    monitor.primary = primary ? True : False;
    monitor.automatic = False;
    monitor.x = x;
    monitor.y = 0;
    monitor.width = 1920;
    monitor.height = 1080;
    monitor.mwidth = 500;
    monitor.mheight = 280;
    XRRSetMonitor(display, DefaultRootWindow(display), &monitor);
}

}  // namespace

bool CaptureDisplay::Ready() {
    Server& server = TheServer();
    if (server.ready) return true;
    // An object without ready means that an earlier start failed. It is not tried again, so later
    // tests fail at once instead of waiting for the server each time.
    if (server.display) return false;
    // Stored before Start runs, so that a failure is remembered too. The constructor is private,
    // which rules out make_unique.
    server.display.reset(new CaptureDisplay);
    server.ready = server.display->Start();
    return server.ready;
}

// Dereferences the pointer that Ready sets, so Ready must have returned true before.
CaptureDisplay& CaptureDisplay::Get() { return *TheServer().display; }

CaptureDisplay::~CaptureDisplay() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

bool CaptureDisplay::Start() {
    Server& server = TheServer();
    const std::string log = server.dir.Path() + "/xvfb.log";
    // With -displayfd 1 the server picks a free display and writes its number to standard output,
    // which goes to the log read below. -noreset keeps its state, such as the added monitors, when
    // the last client disconnects.
    if (!server.process.Start({"Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0",
                               std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24"},
                              log))
        return false;
    const int number = ReadDisplayNumber(log);
    if (number < 0) return false;
    name_ = ":" + std::to_string(number);
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr) return false;
    AddMonitor(display_, "LEFT", 0, true);
    AddMonitor(display_, "RIGHT", 1920, false);
    // The server has handled both monitor requests once this returns, so the display layer finds
    // them when it connects.
    XSync(display_, False);
    if (!win::OpenXDisplay(name_)) return false;
    Clear();
    return true;
}

Window CaptureDisplay::MakeWindow(const TestWindowSpec& spec) {
    const Window root = spec.parent != 0 ? spec.parent : DefaultRootWindow(display_);
    XSetWindowAttributes attributes{};
    // The server paints this background itself when the window is mapped, so a test window shows
    // its colour without any drawing code.
    attributes.background_pixel = spec.colour;
    attributes.border_pixel = 0x808080;
    attributes.override_redirect = spec.overrideRedirect ? True : False;
    const Window window =
        XCreateWindow(display_, root, spec.x, spec.y, static_cast<unsigned>(spec.width),
                      static_cast<unsigned>(spec.height), static_cast<unsigned>(spec.border), CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixel | CWBorderPixel | CWOverrideRedirect, &attributes);
    // XClassHint takes writable char pointers, so the names are copied into locals that live until
    // XSetClassHint returns.
    std::string className = spec.className;
    std::string instance = "test";
    XClassHint hint{instance.data(), className.data()};
    XSetClassHint(display_, window, &hint);
    XChangeProperty(display_, window, Intern(display_, "_NET_WM_NAME"), Intern(display_, "UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(spec.title.data()),
                    static_cast<int>(spec.title.size()));
    if (spec.ownPid) {
        // Xlib reads format 32 properties as an array of long, even where long has 64 bits, so the
        // pid must not be passed as an int.
        const long pid = getpid();
        XChangeProperty(display_, window, Intern(display_, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    if (spec.toolType) {
        const Atom type = Intern(display_, "_NET_WM_WINDOW_TYPE_UTILITY");
        XChangeProperty(display_, window, Intern(display_, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
    }
    // Kept in order of creation, which Clear relies on to destroy children before their parents.
    windows_.push_back(window);
    // Set before mapping, so the window does not appear on screen without its hidden state.
    if (spec.hidden) SetHidden(window, true);
    if (spec.map) XMapRaised(display_, window);
    Sync();
    return window;
}

void CaptureDisplay::SetHidden(Window window, bool hidden) {
    const Atom state = Intern(display_, "_NET_WM_STATE");
    if (!hidden) {
        // Removes the whole state property, and the other branch replaces it whole, so other
        // states do not survive either call. The window stays mapped or unmapped as it was.
        XDeleteProperty(display_, window, state);
    } else {
        const Atom value = Intern(display_, "_NET_WM_STATE_HIDDEN");
        XChangeProperty(display_, window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
    }
    Sync();
}

void CaptureDisplay::DestroyWindow(Window window) {
    auto it = std::find(windows_.begin(), windows_.end(), window);
    // Windows not in the list are ignored; destroying one that is already gone would raise an X
    // error, which by default ends the program.
    if (it == windows_.end()) return;
    windows_.erase(it);
    XDestroyWindow(display_, window);
    Sync();
}

void CaptureDisplay::SetClientList(const std::vector<Window>& clients) {
    const Window root = DefaultRootWindow(display_);
    const Atom list = Intern(display_, "_NET_CLIENT_LIST");
    if (clients.empty()) {
        // An absent property is how a missing window manager looks to a reader, which is different
        // from a list of length zero.
        XDeleteProperty(display_, root, list);
    } else {
        XChangeProperty(display_, root, list, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(clients.data()), static_cast<int>(clients.size()));
    }
    Sync();
}

void CaptureDisplay::Clear() {
    // Dropped first, so the list does not name windows that the loop below destroys.
    SetClientList({});
    // Children go with their parents: destroy the newest first, so none is destroyed twice.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) XDestroyWindow(display_, *it);
    windows_.clear();
    FillRoot(0, 0, kScreenWidth, kScreenHeight, 0x000000);
    MovePointer(kScreenWidth - 1, kScreenHeight - 1);
}

void CaptureDisplay::FillRoot(int x, int y, int width, int height, uint32_t colour) {
    const Window root = DefaultRootWindow(display_);
    // The root's background is what the server paints where a window goes away.
    XSetWindowBackground(display_, root, 0);
    GC gc = XCreateGC(display_, root, 0, nullptr);
    XSetForeground(display_, gc, colour);
    // Keeps the fill off the windows above the root, so a test can repaint the background around
    // them.
    XSetSubwindowMode(display_, gc, ClipByChildren);
    XFillRectangle(display_, root, gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display_, gc);
    Sync();
}

void CaptureDisplay::SetCursor(int size, uint32_t colour, int hotX, int hotY) {
    const Window root = DefaultRootWindow(display_);
    // A one-bit pixmap filled with ones serves as both shape and mask below. The cursor is thus a
    // solid square in the foreground colour and the background colour does not show.
    const Pixmap bits = XCreatePixmap(display_, root, static_cast<unsigned>(size), static_cast<unsigned>(size), 1);
    GC gc = XCreateGC(display_, bits, 0, nullptr);
    XSetForeground(display_, gc, 1);
    XFillRectangle(display_, bits, gc, 0, 0, static_cast<unsigned>(size), static_cast<unsigned>(size));
    XFreeGC(display_, gc);
    XColor foreground{};
    // Multiplying by 257 spreads 8 bits over the 16 that X uses: 0xFF becomes 0xFFFF and 0x80
    // becomes 0x8080.
    foreground.red = static_cast<unsigned short>(((colour >> 16) & 0xFF) * 257);
    foreground.green = static_cast<unsigned short>(((colour >> 8) & 0xFF) * 257);
    foreground.blue = static_cast<unsigned short>((colour & 0xFF) * 257);
    XColor background{};
    const Cursor cursor = XCreatePixmapCursor(display_, bits, bits, &foreground, &background,
                                              static_cast<unsigned>(hotX), static_cast<unsigned>(hotY));
    XDefineCursor(display_, root, cursor);
    // The server keeps the cursor for as long as the root uses it, so the client's reference can
    // go right away.
    XFreeCursor(display_, cursor);
    XFreePixmap(display_, bits);
    Sync();
}

void CaptureDisplay::MovePointer(int x, int y) {
    // With no source window the move is unconditional, and x and y count from the root's corner.
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    Sync();
}

// Waits until the server has handled the requests sent so far. False keeps queued events instead
// of discarding them.
void CaptureDisplay::Sync() { XSync(display_, False); }

}  // namespace onair_test
