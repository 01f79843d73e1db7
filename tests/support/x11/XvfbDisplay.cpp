// The tests' own Xvfb and their connection to it.
#include "support/x11/XvfbDisplay.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

// Launches Xvfb as a child process, learns its display number through a pipe, connects with Xlib,
// then drives and inspects windows over that connection. Get and Attach share one process-wide
// slot, so whichever succeeds first decides what both return afterwards. Get runs Spawn and then
// Connect, Attach runs Connect alone, and StartScreen runs Spawn alone; an object from StartScreen
// has a null connection, so the input, window and screenshot methods must not be called on it.
// Failures leave their reason in a shared string. The two free functions at the end prepare and
// compare pixels in the format that Screenshot produces.
extern char** environ;

namespace vktest {
namespace {

constexpr char kXvfb[] = "Xvfb";
constexpr char kScreen[] = "1920x1080x24";
constexpr int kStartTimeoutMs = 30000;

// Shared by the whole process, not kept per object: a failure in StartScreen overwrites the reason
// left by Get. Success does not clear it, so read it only after a failed call.
std::string& Error() {
    static std::string error;
    return error;
}

XvfbDisplay*& Instance() {
    static XvfbDisplay* instance = nullptr;
    return instance;
}

// Questions about windows that are gone are answers here, not failures: errors of the test's connection are dropped;
// other connections' errors go to the handler that was in place before.
Display* g_testConnection = nullptr;
// Filled by Connect with whatever XSetErrorHandler replaced. Xlib keeps a single handler per
// process, which is why other connections have to be forwarded by hand.
XErrorHandler g_previousHandler = nullptr;

// Xlib's default handler ends the process on a protocol error, so without this a query on a
// destroyed window would stop the test run. With the error dropped, the Xlib call reports failure
// through its return value, and methods such as Exists turn that into false.
int OnTestConnectionError(Display* display, XErrorEvent* event) {
    if (display == g_testConnection) return 0;
    return g_previousHandler != nullptr ? g_previousHandler(display, event) : 0;
}

}  // namespace

// After a successful Attach this returns the attached display and starts no server. A failed start
// is not remembered, so the next call tries again.
XvfbDisplay* XvfbDisplay::Get() {
    if (Instance() != nullptr) return Instance();
    auto* display = new XvfbDisplay;
    if (!display->Start()) {
        // Stop has to be called here because the destructor skips it once dpy_ is set, which is
        // the case when the connection opened but XTest was absent.
        display->Stop();
        delete display;
        return nullptr;
    }
    Instance() = display;
    // The server ends with the process (its clients need nothing from it by then).
    std::atexit([] {
        if (XvfbDisplay* d = Instance()) d->Stop();
    });
    return display;
}

// The name is ignored when the slot is already filled. pid_ stays -1, so Stop does nothing to the
// server behind this connection.
XvfbDisplay* XvfbDisplay::Attach(const std::string& name) {
    if (Instance() != nullptr) return Instance();
    auto* display = new XvfbDisplay;
    display->name_ = name;
    if (!display->Connect()) {
        delete display;
        return nullptr;
    }
    Instance() = display;
    return display;
}

const std::string& XvfbDisplay::LastError() { return Error(); }

// When no server can be had, the environment is left untouched. Otherwise existing values of both
// variables are overwritten, and child processes started later inherit them.
XvfbDisplay* XvfbDisplay::ForHostWindows() {
    XvfbDisplay* display = Get();
    if (display == nullptr) return nullptr;
    setenv("DISPLAY", display->Name().c_str(), 1);
    setenv("VKLIVE_UI", "x11", 1);
    return display;
}

void XvfbDisplay::HeadlessAgain() { setenv("VKLIVE_UI", "headless", 1); }

std::unique_ptr<XvfbDisplay> XvfbDisplay::StartScreen(const std::string& screen) {
    std::unique_ptr<XvfbDisplay> display(new XvfbDisplay);
    // On failure the unique_ptr's destructor runs Stop, which ends a child that was started but
    // never reported its number.
    if (!display->Spawn(screen)) return nullptr;
    return display;
}

XvfbDisplay::~XvfbDisplay() {
    // The process's own server is never deleted (it ends at exit); a server started for a caller ends with it.
    if (dpy_ == nullptr) Stop();
}

bool XvfbDisplay::Start() { return Spawn(kScreen) && Connect(); }

bool XvfbDisplay::Spawn(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) {
        Error() = "pipe failed";
        return false;
    }
    // The child inherits the write end under the same descriptor number, so the number can be
    // passed as text to -displayfd.
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {kXvfb, "-displayfd",   fd.c_str(),  "-noreset", "-screen",
                          "0",   screen.c_str(), "-nolisten", "tcp",      nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child has no use for the read end; the parent alone reads from the pipe.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, kXvfb, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end. Otherwise read would never see end of file
    // if Xvfb died early, and the loop below would wait out the full timeout.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        Error() = "Xvfb cannot start";
        return false;
    }
    // Stored before the wait, so that Stop can end the child even if no display number arrives.
    pid_ = pid;
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    // The number may arrive in pieces, so reading goes on until the newline. The poll of 100 ms
    // lets the deadline be checked again while the pipe is silent; end of file or a read error
    // leaves the loop early.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[16];
        const ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        Error() = "Xvfb gave no display number";
        return false;
    }
    // Text before the newline becomes the display name: "99\n" gives ":99".
    name_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

// Needs name_ to be set already, by Spawn or by Attach.
bool XvfbDisplay::Connect() {
    dpy_ = XOpenDisplay(name_.c_str());
    if (dpy_ == nullptr) {
        Error() = "cannot connect to the X server on " + name_;
        return false;
    }
    g_testConnection = dpy_;
    g_previousHandler = XSetErrorHandler(OnTestConnectionError);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy_, &event, &error, &major, &minor)) {
        Error() = "the X server has no XTest";
        return false;
    }
    return true;
}

void XvfbDisplay::Stop() {
    // The guard matters: kill with -1 would signal every process the user may signal. Since pid_
    // is reset below, a second Stop does nothing.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waits for the child to end and reaps it, so no zombie remains.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

unsigned long XvfbDisplay::Intern(const std::string& name) { return XInternAtom(dpy_, name.c_str(), False); }

void XvfbDisplay::MoveTo(int x, int y) {
    XTestFakeMotionEvent(dpy_, 0, x, y, CurrentTime);
    // Xlib buffers requests, so without the flush the event could stay in this process. A flush
    // does not wait for the server to act; Sync does.
    XFlush(dpy_);
}

void XvfbDisplay::Button(unsigned button, bool press) {
    XTestFakeButtonEvent(dpy_, button, press ? True : False, CurrentTime);
    XFlush(dpy_);
}

void XvfbDisplay::Click(int x, int y, unsigned button) {
    MoveTo(x, y);
    Button(button, true);
    Button(button, false);
}

// Despite the name, press false releases the key. A keysym that no key of the current layout
// carries is ignored.
void XvfbDisplay::KeyDown(unsigned long keysym, bool press) {
    const KeyCode code = XKeysymToKeycode(dpy_, keysym);
    if (code == 0) return;
    XTestFakeKeyEvent(dpy_, code, press ? True : False, CurrentTime);
    XFlush(dpy_);
}

void XvfbDisplay::Key(unsigned long keysym) {
    const KeyCode code = XKeysymToKeycode(dpy_, keysym);
    if (code == 0) return;
    // If the key's unshifted symbol differs from the one asked for, Shift is held. For 'A' (0x41)
    // the key's first level is 'a' (0x61), so Shift goes down first and comes up last.
    const bool shift = XkbKeycodeToKeysym(dpy_, code, 0, 0) != keysym;
    if (shift) KeyDown(XK_Shift_L, true);
    KeyDown(keysym, true);
    KeyDown(keysym, false);
    if (shift) KeyDown(XK_Shift_L, false);
}

void XvfbDisplay::Type(const std::string& text) {
    // Printable ASCII characters have keysyms equal to their codes, so no table is needed.
    for (char c : text) Key(static_cast<unsigned char>(c));
}

bool XvfbDisplay::Exists(unsigned long window) {
    XWindowAttributes a;
    return XGetWindowAttributes(dpy_, window, &a) != 0;
}

// Stricter than Mapped: a mapped window with an unmapped ancestor counts as Mapped but not as
// Viewable.
bool XvfbDisplay::Viewable(unsigned long window) {
    XWindowAttributes a;
    return XGetWindowAttributes(dpy_, window, &a) != 0 && a.map_state == IsViewable;
}

unsigned long XvfbDisplay::KeyboardFocus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    // PointerRoot is a special value rather than a window id, so it is reported as 0, as is None.
    return focus == PointerRoot ? 0 : focus;
}

bool XvfbDisplay::Mapped(unsigned long window) {
    XWindowAttributes a;
    return XGetWindowAttributes(dpy_, window, &a) != 0 && a.map_state != IsUnmapped;
}

bool XvfbDisplay::Geometry(unsigned long window, int* x, int* y, int* width, int* height) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy_, window, &a) == 0) return false;
    Window child = None;
    // The attributes give a position relative to the parent, so the window's origin is translated
    // to the root. Without borders, a child at 10,10 in a top-level window at 100,50 yields
    // 110,60.
    XTranslateCoordinates(dpy_, window, DefaultRootWindow(dpy_), 0, 0, x, y, &child);
    *width = a.width;
    *height = a.height;
    return true;
}

int XvfbDisplay::Depth(unsigned long window) {
    XWindowAttributes a;
    return XGetWindowAttributes(dpy_, window, &a) != 0 ? a.depth : 0;
}

std::string XvfbDisplay::TextProperty(unsigned long window, const std::string& property) {
    ::Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // The length is counted in 32-bit units, so up to 4 MiB are read. AnyPropertyType accepts
    // STRING and UTF8_STRING alike; a missing property gives an empty string.
    if (XGetWindowProperty(dpy_, window, Intern(property), 0, 1 << 20, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && format == 8) {
        // The explicit count keeps embedded zero bytes, as in WM_CLASS, which holds two
        // zero-terminated strings.
        text.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return text;
}

std::vector<std::string> XvfbDisplay::AtomProperty(unsigned long window, const std::string& property) {
    ::Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    // Reads at most 64 atoms. A property of another type comes back with a count of zero, so the
    // result is empty.
    if (XGetWindowProperty(dpy_, window, Intern(property), 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32) {
        // Xlib delivers format 32 data as an array of C longs, even where long has 64 bits. Atom
        // is an unsigned long, so the cast matches; uint32_t would not.
        const auto* atoms = reinterpret_cast<const ::Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            if (char* name = XGetAtomName(dpy_, atoms[i])) {
                names.emplace_back(name);
                XFree(name);
            }
        }
    }
    if (data != nullptr) XFree(data);
    return names;
}

bool XvfbDisplay::Urgent(unsigned long window) {
    XWMHints* hints = XGetWMHints(dpy_, window);
    if (hints == nullptr) return false;
    const bool urgent = (hints->flags & XUrgencyHint) != 0;
    XFree(hints);
    return urgent;
}

// Returns 0 when the property is missing or is not a single 32-bit cardinal.
uint32_t XvfbDisplay::Pid(unsigned long window) {
    ::Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    uint32_t pid = 0;
    if (XGetWindowProperty(dpy_, window, Intern("_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && format == 32 && count == 1) {
        pid = static_cast<uint32_t>(*reinterpret_cast<const unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return pid;
}

// Lists the root's direct children from bottom to top of the stacking order, including unmapped
// ones.
std::vector<unsigned long> XvfbDisplay::TopLevelWindows() {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> windows;
    if (XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count) != 0) {
        windows.assign(children, children + count);
    }
    if (children != nullptr) XFree(children);
    return windows;
}

void XvfbDisplay::Resize(unsigned long window, int width, int height) {
    XResizeWindow(dpy_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(dpy_);
}

void XvfbDisplay::Raise(unsigned long window) {
    XRaiseWindow(dpy_, window);
    XFlush(dpy_);
}

// Asks the client to close and does not destroy the window itself, so the caller has to wait for
// the effect, for example with PumpUntil.
void XvfbDisplay::SendDeleteWindow(unsigned long window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = Intern("WM_PROTOCOLS");
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(Intern("WM_DELETE_WINDOW"));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, the server sends the event to the client that created the window.
    XSendEvent(dpy_, window, False, NoEventMask, &e);
    XFlush(dpy_);
}

// Writes the property directly. An empty list leaves the property present with no atoms instead of
// deleting it.
void XvfbDisplay::SetWmState(unsigned long window, const std::vector<std::string>& states) {
    std::vector<::Atom> atoms;
    for (const std::string& s : states) atoms.push_back(Intern(s));
    XChangeProperty(dpy_, window, Intern("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    XFlush(dpy_);
}

void XvfbDisplay::SetWorkArea(const std::vector<long>& area) {
    const ::Window root = DefaultRootWindow(dpy_);
    if (area.empty()) {
        XDeleteProperty(dpy_, root, Intern("_NET_WORKAREA"));
    } else {
        XChangeProperty(dpy_, root, Intern("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(area.data()), static_cast<int>(area.size()));
    }
    // Waits for the server, so the new area is in place for other clients when this returns.
    XSync(dpy_, False);
}

bool XvfbDisplay::Screenshot(unsigned long window, std::vector<uint32_t>* pixels, int* width, int* height) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy_, window, &a) == 0) return false;
    XImage* image = XGetImage(dpy_, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    // XGetImage fails for a window that is not viewable or lies partly off the screen. The outputs
    // are then left unchanged.
    if (image == nullptr) return false;
    *width = a.width;
    *height = a.height;
    pixels->assign(static_cast<size_t>(a.width) * a.height, 0);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            auto p = static_cast<uint32_t>(XGetPixel(image, x, y));
            // Without an alpha channel the top byte carries no opacity, so it is set to opaque:
            // 0x00336699 becomes 0xFF336699.
            if (a.depth != 32) p |= 0xFF000000u;
            (*pixels)[static_cast<size_t>(y) * a.width + x] = p;
        }
    }
    XDestroyImage(image);
    return true;
}

bool XvfbDisplay::SaveScreenshot(unsigned long window, const std::string& path) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!Screenshot(window, &pixels, &width, &height)) return false;
    // Cairo draws on the caller's buffer without copying it, so pixels must outlive the surface.
    // CAIRO_FORMAT_ARGB32 is premultiplied 32-bit ARGB in native byte order, the layout Screenshot
    // fills in.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                   CAIRO_FORMAT_ARGB32, width, height, width * 4);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

void XvfbDisplay::Sync() { XSync(dpy_, False); }

// pump may be empty, but done must be callable. done is checked after pump and before the
// deadline, so it runs at least once even with a timeout of 0. A pump that blocks can overrun the
// limit.
bool XvfbDisplay::PumpUntil(const std::function<void()>& pump, const std::function<bool()>& done, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (pump) pump();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<uint32_t> PremultipliedFromBgra(const uint8_t* bgra, int width, int height) {
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = bgra + i * 4;
        const uint32_t a = p[3];
        // Adding 127 rounds to nearest: c 255 with a 128 gives (32640 + 127) / 255 = 128. At a 255
        // the channel is unchanged, and at a 0 it becomes 0.
        auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
        out[i] = a << 24 | mul(p[2]) << 16 | mul(p[1]) << 8 | mul(p[0]);
    }
    return out;
}

// Alpha is compared like the colours. 0xFF102030 against 0xFF142020 differs by 16 in blue and 4 in
// red, so the answer is 16. Two empty pictures give 0.
int LargestChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return -1;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
            if (d > largest) largest = d;
        }
    }
    return largest;
}

}  // namespace vktest
