// Window classes from the X display's WM_CLASS property, with overrides that tests set.
#include "win/WindowClass.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>
#include <mutex>

#include "win/XServer.h"

namespace win {
namespace {

std::mutex& OverrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<uintptr_t, std::string>& Overrides() {
    static std::map<uintptr_t, std::string> overrides;
    return overrides;
}

// Xlib's error handler is process-wide: while a query runs, a window that is gone (BadWindow) must not end the
// process, so queries run one at a time with a handler that only notes the error.
std::mutex& QueryMutex() {
    static std::mutex mutex;
    return mutex;
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::string QueryDisplay(uintptr_t window) {
    std::lock_guard<std::mutex> lock(QueryMutex());
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return {};
    }
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    XClassHint hint{};
    std::string name;
    if (XGetClassHint(display, static_cast<Window>(window), &hint) != 0) {
        if (hint.res_class != nullptr) {
            name = hint.res_class;
        }
    }
    if (hint.res_name != nullptr) {
        XFree(hint.res_name);
    }
    if (hint.res_class != nullptr) {
        XFree(hint.res_class);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return name;
}

}  // namespace

std::string GetWindowClassName(uintptr_t window) {
    if (window == 0) {
        return {};
    }
    {
        std::lock_guard<std::mutex> lock(OverrideMutex());
        auto it = Overrides().find(window);
        if (it != Overrides().end()) {
            return it->second;
        }
    }
    // Handles from the display layer's window list carry its tag; the X window id is what WM_CLASS is asked of.
    const void* handle = reinterpret_cast<const void*>(window);
    return QueryDisplay(XServer::IsWindowHandle(handle) ? XServer::WindowOf(handle) : window);
}

namespace test {

void SetWindowClassName(uintptr_t window, std::optional<std::string> className) {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    if (className) {
        Overrides()[window] = *className;
    } else {
        Overrides().erase(window);
    }
}

}  // namespace test

}  // namespace win
