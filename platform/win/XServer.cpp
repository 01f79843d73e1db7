// The display layer's X server connection over Xlib and RandR.
#include "win/XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

#include "x11capture/XCapture.h"
#include "x11capture/XErrors.h"

namespace win {
namespace {

using x11capture::ClearXError;
using x11capture::TrapXErrors;
using x11capture::UntrapXErrors;
using x11capture::XErrorSeen;

// Answers questions about monitors, windows and the work area by asking the X server anew on each
// call; only the root window and the screen size are remembered from connecting. One process-wide
// instance is made on the first successful open and kept. The public queries lock the instance,
// and the private property readers rely on that lock being held already. A query clears the
// trapped error state before its requests and checks it afterwards, so a window that vanishes
// midway gives an empty or false answer.
constexpr char kClientList[] = "_NET_CLIENT_LIST";
constexpr char kWorkArea[] = "_NET_WORKAREA";
constexpr char kCurrentDesktop[] = "_NET_CURRENT_DESKTOP";
constexpr char kWmState[] = "WM_STATE";
constexpr char kNetWmState[] = "_NET_WM_STATE";
constexpr char kNetWmStateHidden[] = "_NET_WM_STATE_HIDDEN";
constexpr char kWindowType[] = "_NET_WM_WINDOW_TYPE";
constexpr char kTypeNormal[] = "_NET_WM_WINDOW_TYPE_NORMAL";
constexpr char kTypeDialog[] = "_NET_WM_WINDOW_TYPE_DIALOG";
constexpr char kNetWmName[] = "_NET_WM_NAME";
constexpr char kNetWmPid[] = "_NET_WM_PID";
constexpr long kIconicState = 3;

// Above every user-space address, so a tagged X window never equals a pointer to one of the layer's records.
constexpr uintptr_t kWindowTag = uintptr_t{1} << 62;

// Read or set with OpenMutex held. Once filled it is not replaced, so the plain pointer Instance
// hands out stays valid until the static is destroyed at exit.
std::unique_ptr<XServer>& Slot() {
    static std::unique_ptr<XServer> slot;
    return slot;
}

std::mutex& OpenMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

bool XServer::Open(const std::string& name) {
    std::lock_guard<std::mutex> lock(OpenMutex());
    if (Slot()) return true;
    std::unique_ptr<XServer> server(new XServer);
    // The instance enters the slot only after both connections are open; on either failure the
    // local owner destroys it and a later call can try again.
    if (!server->Connect(name)) return false;
    // The screen's pixels are read on a connection of their own, to the same server.
    if (!x11capture::XCapture::Open(name)) return false;
    Slot() = std::move(server);
    return true;
}

XServer* XServer::Instance() {
    std::lock_guard<std::mutex> lock(OpenMutex());
    return Slot().get();
}

bool XServer::IsWindowHandle(const void* handle) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    // The tag bit must be set and what remains must fit 32 bits, the width of an X resource id.
    // Null and ordinary user-space pointers fail the tag test.
    return value != UINTPTR_MAX && (value & kWindowTag) != 0 && (value & ~kWindowTag) <= 0xFFFFFFFFu;
}

// Window 0x2A becomes 0x400000000000002A, and WindowOf strips the tag again.
void* XServer::WindowHandle(unsigned long window) { return reinterpret_cast<void*>(kWindowTag | window); }

// Gives 0 for a handle without the tag, which no X window has as its id.
unsigned long XServer::WindowOf(const void* handle) {
    return IsWindowHandle(handle) ? static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle) & ~kWindowTag) : 0;
}

bool XServer::Connect(const std::string& name) {
    // Has to precede the other Xlib calls, because the connection is used from several threads.
    XInitThreads();
    display_ = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (display_ == nullptr) return false;
    // Trapped before the first window request: Xlib's default error handler ends the process.
    TrapXErrors(display_);
    root_ = DefaultRootWindow(display_);
    screenWidth_ = DisplayWidth(display_, DefaultScreen(display_));
    screenHeight_ = DisplayHeight(display_, DefaultScreen(display_));
    return true;
}

XServer::~XServer() {
    // Connect can fail before there is a display, and the instance is destroyed then too.
    if (display_ == nullptr) return;
    UntrapXErrors(display_);
    XCloseDisplay(display_);
}

unsigned long XServer::Intern(const char* name) { return XInternAtom(display_, name, False); }

std::vector<XMonitor> XServer::Monitors() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<XMonitor> monitors;
    int count = 0;
    // True asks for active monitors only. The result may be null, which the loop condition and the
    // free below allow for.
    XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count);
    for (int i = 0; info != nullptr && i < count; ++i) {
        XMonitor m;
        m.x = info[i].x;
        m.y = info[i].y;
        m.width = info[i].width;
        m.height = info[i].height;
        m.primary = info[i].primary != 0;
        // The name is an atom; a monitor without one keeps an empty name. XGetAtomName allocates
        // the string, so it is copied and freed.
        if (char* name = info[i].name != None ? XGetAtomName(display_, info[i].name) : nullptr) {
            m.name = name;
            XFree(name);
        }
        monitors.push_back(m);
    }
    if (info != nullptr) XRRFreeMonitors(info);
    if (monitors.empty()) monitors.push_back(XMonitor{0, 0, screenWidth_, screenHeight_, true, "screen"});
    return monitors;
}

// Reads up to 1024 values of a 32-bit property. A property that is absent or of another type gives
// an empty vector. The caller holds mutex_.
std::vector<unsigned long> XServer::LongProperty(unsigned long window, unsigned long property, unsigned long type) {
    std::vector<unsigned long> values;
    ::Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, property, 0, 1024, False, type, &actualType, &format, &count, &after,
                           &data) != Success)
        return values;
    if (data != nullptr && format == 32) {
        // Xlib delivers format 32 items as C longs, 8 bytes each on 64-bit Linux, so the buffer
        // must not be read as uint32_t.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

std::string XServer::TextProperty(unsigned long window, const char* property) {
    std::string text;
    ::Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Lengths are asked for in 32-bit units, so 4096 allows 16384 bytes and longer text is cut.
    // Any type is accepted, since titles come as STRING or as UTF8_STRING. The caller holds
    // mutex_.
    if (XGetWindowProperty(display_, window, Intern(property), 0, 4096, False, AnyPropertyType, &actualType, &format,
                           &count, &after, &data) != Success)
        return text;
    if (data != nullptr && format == 8) text.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
    return text;
}

std::vector<unsigned long> XServer::TopLevelWindows() {
    {
        // The lock ends with this block because Children takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<unsigned long> clients = LongProperty(root_, Intern(kClientList), XA_WINDOW);
        if (!clients.empty()) return clients;
    }
    return Children(root_);
}

std::vector<unsigned long> XServer::Children(unsigned long window) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearXError(display_);
    std::vector<unsigned long> children;
    Window rootReturn = 0;
    Window parent = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, window, &rootReturn, &parent, &list, &count) == 0 || XErrorSeen(display_)) return children;
    // The server lists children bottom first.
    for (unsigned int i = count; i > 0; --i) children.push_back(list[i - 1]);
    if (list != nullptr) XFree(list);
    return children;
}

unsigned long XServer::WindowAt(long x, long y, const std::set<unsigned long>& skip) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Holds the deepest hit so far, so a window that vanishes during the descent ends the search
    // with its last known ancestor.
    unsigned long found = 0;
    unsigned long parent = root_;
    long originX = 0;  // the inside corner of `parent` in root coordinates
    long originY = 0;
    for (;;) {
        ClearXError(display_);
        Window rootReturn = 0;
        Window grandParent = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, parent, &rootReturn, &grandParent, &list, &count) == 0 || XErrorSeen(display_)) break;
        unsigned long hit = 0;
        // The server lists children bottom first.
        for (unsigned int i = count; i > 0 && hit == 0; --i) {
            const Window child = list[i - 1];
            // Passing over a child lets the sibling below it answer; its own children are not
            // looked at.
            if (skip.count(child) != 0) continue;
            ClearXError(display_);
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, child, &a) == 0 || XErrorSeen(display_)) continue;
            if (a.map_state != IsViewable || a.c_class == InputOnly) continue;
            // a.x and a.y locate the outer corner, border included. With originX 0, x 100, width
            // 50 and border 2 the window covers 100 to 153, and its children count from 102.
            const long left = originX + a.x;
            const long top = originY + a.y;
            const long right = left + a.width + 2L * a.border_width;
            const long bottom = top + a.height + 2L * a.border_width;
            if (x < left || x >= right || y < top || y >= bottom) continue;
            hit = child;
            originX = left + a.border_width;
            originY = top + a.border_width;
        }
        if (list != nullptr) XFree(list);
        if (hit == 0) break;
        found = hit;
        parent = hit;
    }
    // Clears what a window that vanished during the search left behind, so it is not taken for an
    // error of a later call.
    ClearXError(display_);
    return found;
}

bool XServer::WorkArea(XMonitor* area) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearXError(display_);
    const std::vector<unsigned long> areas = LongProperty(root_, Intern(kWorkArea), XA_CARDINAL);
    if (areas.size() < 4 || XErrorSeen(display_)) return false;
    const std::vector<unsigned long> desktop = LongProperty(root_, Intern(kCurrentDesktop), XA_CARDINAL);
    // The list holds four values per desktop: desktop 1 uses elements 4 to 7. With only one group,
    // index 1 falls back to 0.
    size_t index = desktop.empty() ? 0 : desktop[0];
    if (index >= areas.size() / 4) index = 0;
    area->x = static_cast<long>(areas[index * 4]);
    area->y = static_cast<long>(areas[index * 4 + 1]);
    area->width = static_cast<long>(areas[index * 4 + 2]);
    area->height = static_cast<long>(areas[index * 4 + 3]);
    area->primary = true;
    return area->width > 0 && area->height > 0;
}

bool XServer::Exists(unsigned long window) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearXError(display_);
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) != 0 && !XErrorSeen(display_);
}

bool XServer::Facts(unsigned long window, XWindowFacts* facts) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearXError(display_);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window, &attributes) == 0 || XErrorSeen(display_)) return false;
    // Collected in a local and moved out at the end, so a failure leaves the caller's record
    // untouched.
    XWindowFacts f;
    f.mapped = attributes.map_state != IsUnmapped;
    f.viewable = attributes.map_state == IsViewable;
    f.overrideRedirect = attributes.override_redirect != 0;
    f.border = attributes.border_width;
    Window rootReturn = 0;
    Window parent = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, window, &rootReturn, &parent, &list, &count) == 0 || XErrorSeen(display_)) return false;
    if (list != nullptr) XFree(list);
    f.parent = parent;
    f.topLevel = parent == root_;
    if (!f.topLevel) {
        // A reparenting window manager keeps its clients inside frames of its own: they are the top-level windows.
        const std::vector<unsigned long> clients = LongProperty(root_, Intern(kClientList), XA_WINDOW);
        f.topLevel = std::find(clients.begin(), clients.end(), window) != clients.end();
    }
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_, window, root_, 0, 0, &rootX, &rootY, &child) || XErrorSeen(display_))
        return false;
    // The translated point is the inside corner. With border 2 and inside corner 102 the outer x
    // is 100, and a width of 50 becomes 54.
    f.x = rootX - f.border;
    f.y = rootY - f.border;
    f.width = attributes.width + 2L * f.border;
    f.height = attributes.height + 2L * f.border;

    const ::Atom wmState = Intern(kWmState);
    // WM_STATE uses its own atom as its type as well.
    std::vector<unsigned long> state = LongProperty(window, wmState, wmState);
    if (!state.empty() && static_cast<long>(state[0]) == kIconicState) f.iconic = true;
    const unsigned long hidden = Intern(kNetWmStateHidden);
    for (unsigned long atom : LongProperty(window, Intern(kNetWmState), XA_ATOM))
        if (atom == hidden) f.iconic = true;
    std::vector<unsigned long> types = LongProperty(window, Intern(kWindowType), XA_ATOM);
    if (!types.empty()) f.normalType = types[0] == Intern(kTypeNormal) || types[0] == Intern(kTypeDialog);

    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint) != 0) {
        if (hint.res_class != nullptr) f.className = hint.res_class;
        if (hint.res_name != nullptr) XFree(hint.res_name);
        if (hint.res_class != nullptr) XFree(hint.res_class);
    }
    f.title = TextProperty(window, kNetWmName);
    if (f.title.empty()) f.title = TextProperty(window, "WM_NAME");
    std::vector<unsigned long> pid = LongProperty(window, Intern(kNetWmPid), XA_CARDINAL);
    if (!pid.empty()) f.pid = static_cast<uint32_t>(pid[0]);
    // Waits until the server has handled the requests, so errors from the property reads are seen
    // before the facts are accepted.
    XSync(display_, False);
    if (XErrorSeen(display_)) return false;
    *facts = std::move(f);
    return true;
}

}  // namespace win
