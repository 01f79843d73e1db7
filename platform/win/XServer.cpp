// The X server connection over Xlib, RandR, MIT-SHM, Composite and XFixes.
#include "win/XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "win/XErrors.h"

namespace win {
namespace {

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

std::unique_ptr<XServer>& Slot() {
    static std::unique_ptr<XServer> slot;
    return slot;
}

std::mutex& OpenMutex() {
    static std::mutex mutex;
    return mutex;
}

// Copies an image's pixels (32 bits per pixel expected; others pixel by pixel) into rows of `stride`.
void CopyImage(XImage* image, int width, int height, uint32_t* out, int stride) {
    for (int row = 0; row < height; ++row) {
        uint32_t* target = out + static_cast<size_t>(row) * stride;
        if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
            const auto* source =
                reinterpret_cast<const uint32_t*>(image->data + static_cast<size_t>(row) * image->bytes_per_line);
            for (int col = 0; col < width; ++col) target[col] = source[col] & 0x00FFFFFF;
            continue;
        }
        for (int col = 0; col < width; ++col)
            target[col] = static_cast<uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFF;
    }
}

}  // namespace

struct XServer::Shm {
    XShmSegmentInfo info{};
    size_t size = 0;
};

bool XServer::Open(const std::string& name) {
    std::lock_guard<std::mutex> lock(OpenMutex());
    if (Slot()) return true;
    std::unique_ptr<XServer> server(new XServer);
    if (!server->Connect(name)) return false;
    Slot() = std::move(server);
    return true;
}

XServer* XServer::Instance() {
    std::lock_guard<std::mutex> lock(OpenMutex());
    return Slot().get();
}

bool XServer::IsWindowHandle(const void* handle) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    return value != UINTPTR_MAX && (value & kWindowTag) != 0 && (value & ~kWindowTag) <= 0xFFFFFFFFu;
}

void* XServer::WindowHandle(unsigned long window) { return reinterpret_cast<void*>(kWindowTag | window); }

unsigned long XServer::WindowOf(const void* handle) {
    return IsWindowHandle(handle) ? static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle) & ~kWindowTag) : 0;
}

bool XServer::Connect(const std::string& name) {
    XInitThreads();
    display_ = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (display_ == nullptr) return false;
    TrapXErrors(display_);
    root_ = DefaultRootWindow(display_);
    screenWidth_ = DisplayWidth(display_, DefaultScreen(display_));
    screenHeight_ = DisplayHeight(display_, DefaultScreen(display_));
    hasShm_ = XShmQueryExtension(display_) != 0;
    int event = 0;
    int error = 0;
    hasComposite_ = XCompositeQueryExtension(display_, &event, &error) != 0;
    hasFixes_ = XFixesQueryExtension(display_, &event, &error) != 0;
    return true;
}

XServer::~XServer() {
    if (display_ == nullptr) return;
    DropShm();
    UntrapXErrors(display_);
    XCloseDisplay(display_);
}

unsigned long XServer::Intern(const char* name) { return XInternAtom(display_, name, False); }

std::vector<XMonitor> XServer::Monitors() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<XMonitor> monitors;
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count);
    for (int i = 0; info != nullptr && i < count; ++i) {
        XMonitor m;
        m.x = info[i].x;
        m.y = info[i].y;
        m.width = info[i].width;
        m.height = info[i].height;
        m.primary = info[i].primary != 0;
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
    if (XGetWindowProperty(display_, window, Intern(property), 0, 4096, False, AnyPropertyType, &actualType, &format,
                           &count, &after, &data) != Success)
        return text;
    if (data != nullptr && format == 8) text.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
    return text;
}

std::vector<unsigned long> XServer::TopLevelWindows() {
    {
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
            if (skip.count(child) != 0) continue;
            ClearXError(display_);
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, child, &a) == 0 || XErrorSeen(display_)) continue;
            if (a.map_state != IsViewable || a.c_class == InputOnly) continue;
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
    ClearXError(display_);
    return found;
}

bool XServer::WorkArea(XMonitor* area) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearXError(display_);
    const std::vector<unsigned long> areas = LongProperty(root_, Intern(kWorkArea), XA_CARDINAL);
    if (areas.size() < 4 || XErrorSeen(display_)) return false;
    const std::vector<unsigned long> desktop = LongProperty(root_, Intern(kCurrentDesktop), XA_CARDINAL);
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
    f.x = rootX - f.border;
    f.y = rootY - f.border;
    f.width = attributes.width + 2L * f.border;
    f.height = attributes.height + 2L * f.border;

    const ::Atom wmState = Intern(kWmState);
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
    XSync(display_, False);
    if (XErrorSeen(display_)) return false;
    *facts = std::move(f);
    return true;
}

void XServer::SetUseShm(bool use) {
    std::lock_guard<std::mutex> lock(mutex_);
    useShm_ = use;
}

void XServer::DropShm() {
    if (!shm_) return;
    XShmDetach(display_, &shm_->info);
    XSync(display_, False);
    shmdt(shm_->info.shmaddr);
    shm_.reset();
}

bool XServer::ShmImage(unsigned long drawable, long x, long y, int width, int height, uint32_t* out, int stride) {
    const int depth = DefaultDepth(display_, DefaultScreen(display_));
    XImage* image =
        XShmCreateImage(display_, DefaultVisual(display_, DefaultScreen(display_)), static_cast<unsigned>(depth),
                        ZPixmap, nullptr, nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) return false;
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * height;
    if (!shm_ || shm_->size < bytes) {
        DropShm();
        auto shm = std::make_unique<Shm>();
        shm->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shm->info.shmid < 0) {
            XDestroyImage(image);
            return false;
        }
        shm->info.shmaddr = static_cast<char*>(shmat(shm->info.shmid, nullptr, 0));
        shmctl(shm->info.shmid, IPC_RMID, nullptr);
        if (shm->info.shmaddr == reinterpret_cast<char*>(-1)) {
            XDestroyImage(image);
            return false;
        }
        shm->info.readOnly = False;
        shm->size = bytes;
        ClearXError(display_);
        XShmAttach(display_, &shm->info);
        XSync(display_, False);
        if (XErrorSeen(display_)) {
            shmdt(shm->info.shmaddr);
            hasShm_ = false;
            XDestroyImage(image);
            return false;
        }
        shm_ = std::move(shm);
    }
    image->data = shm_->info.shmaddr;
    image->obdata = reinterpret_cast<char*>(&shm_->info);
    ClearXError(display_);
    const bool read = XShmGetImage(display_, drawable, image, static_cast<int>(x), static_cast<int>(y), AllPlanes) &&
                      !XErrorSeen(display_);
    if (read) CopyImage(image, width, height, out, stride);
    image->data = nullptr;
    XDestroyImage(image);
    return read;
}

bool XServer::ReadImage(unsigned long drawable, long x, long y, int width, int height, uint32_t* out, int stride,
                        bool shm) {
    if (shm) return ShmImage(drawable, x, y, width, height, out, stride);
    ClearXError(display_);
    XImage* image = XGetImage(display_, drawable, static_cast<int>(x), static_cast<int>(y),
                              static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr || XErrorSeen(display_)) {
        if (image != nullptr) XDestroyImage(image);
        return false;
    }
    CopyImage(image, width, height, out, stride);
    XDestroyImage(image);
    return true;
}

bool XServer::ReadRoot(long x, long y, int width, int height, uint32_t* out, int stride) {
    if (width <= 0 || height <= 0 || out == nullptr) return false;
    const long left = std::max(x, 0L);
    const long top = std::max(y, 0L);
    const long right = std::min(x + width, screenWidth_);
    const long bottom = std::min(y + height, screenHeight_);
    if (right <= left || bottom <= top) return true;  // nothing of it is on the screen
    uint32_t* target = out + static_cast<size_t>(top - y) * stride + (left - x);
    std::lock_guard<std::mutex> lock(mutex_);
    return ReadImage(root_, left, top, static_cast<int>(right - left), static_cast<int>(bottom - top), target, stride,
                     hasShm_ && useShm_);
}

bool XServer::ReadWindowContent(unsigned long window, int width, int height, uint32_t* out, int stride) {
    if (width <= 0 || height <= 0 || out == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hasComposite_) return false;
    ClearXError(display_);
    if (redirected_.insert(window).second) {
        XCompositeRedirectWindow(display_, window, CompositeRedirectAutomatic);
        XSync(display_, False);
        if (XErrorSeen(display_)) {
            redirected_.erase(window);
            return false;
        }
    }
    Pixmap pixmap = XCompositeNameWindowPixmap(display_, window);
    XSync(display_, False);
    if (XErrorSeen(display_) || pixmap == None) {
        // The window vanished (or its id now names a new window): redirect again next time.
        redirected_.erase(window);
        return false;
    }
    Window root = 0;
    int px = 0;
    int py = 0;
    unsigned int pw = 0;
    unsigned int ph = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    bool read =
        XGetGeometry(display_, pixmap, &root, &px, &py, &pw, &ph, &border, &depth) != 0 && !XErrorSeen(display_);
    if (read) {
        const int w = std::min(width, static_cast<int>(pw));
        const int h = std::min(height, static_cast<int>(ph));
        read = ReadImage(pixmap, 0, 0, w, h, out, stride, false);
    }
    XFreePixmap(display_, pixmap);
    XSync(display_, False);
    return read;
}

bool XServer::Cursor(XCursorPicture* picture) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hasFixes_) return false;
    ClearXError(display_);
    XFixesCursorImage* image = XFixesGetCursorImage(display_);
    if (image == nullptr || XErrorSeen(display_)) return false;
    picture->x = image->x;
    picture->y = image->y;
    picture->xhot = image->xhot;
    picture->yhot = image->yhot;
    picture->width = image->width;
    picture->height = image->height;
    picture->serial = image->cursor_serial;
    const size_t count = static_cast<size_t>(image->width) * image->height;
    picture->argb.resize(count);
    for (size_t i = 0; i < count; ++i) picture->argb[i] = static_cast<uint32_t>(image->pixels[i]);
    XFree(image);
    return true;
}

}  // namespace win
