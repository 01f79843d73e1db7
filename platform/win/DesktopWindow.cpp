// The desktop's windows on an X server, in Win32 terms.
#include "win/DesktopWindow.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "win/Display.h"
#include "win/WindowState.h"
#include "win/XWindows.h"

namespace win {
namespace {

// Answers Win32 window queries from the windows of the X server. Handles are turned into X window
// numbers, Facts reads a window's state, and results go back as handles, styles or logical
// coordinates. The functions that walk or search the desktop go through Server() and answer null
// when no X display is in use. Window lists and facts are asked for anew on each call, and a
// window can vanish between two requests, so a failed Facts is an ordinary case.
XServer* Server() { return UsingXDisplay() ? XServer::Instance() : nullptr; }

HWND Handle(unsigned long window) { return static_cast<HWND>(XServer::WindowHandle(window)); }

// The windows below `parent` that GetWindow walks, topmost first.
std::vector<unsigned long> Siblings(XServer* server, unsigned long parent) {
    // Below the root the server's list of top-level windows is used, because the root's direct
    // children may be frames that a window manager put around them.
    return parent == server->Root() ? server->TopLevelWindows() : server->Children(parent);
}

}  // namespace

bool XWindowFactsOf(HWND hwnd, XWindowFacts* facts) {
    XServer* server = XServer::IsWindowHandle(hwnd) ? XServer::Instance() : nullptr;
    if (server == nullptr || !server->Facts(XServer::WindowOf(hwnd), facts)) return false;
    // The far edges are scaled before x and y are overwritten, and the size is their difference.
    // Scaling edges rather than sizes keeps neighbours touching: windows from 0 to 101 and from
    // 101 to 200 get the same logical value for the shared edge.
    const long right = LogicalFromPhysical(facts->x + facts->width, true);
    const long bottom = LogicalFromPhysical(facts->y + facts->height, false);
    facts->x = LogicalFromPhysical(facts->x, true);
    facts->y = LogicalFromPhysical(facts->y, false);
    facts->width = right - facts->x;
    facts->height = bottom - facts->y;
    facts->border = static_cast<int>(LogicalFromPhysical(facts->border, true));
    return true;
}

DWORD XWindowStyle(const XWindowFacts& facts) {
    DWORD style = 0;
    // An iconic window is normally unmapped in X, but a minimized Win32 window keeps WS_VISIBLE,
    // so iconic sets both styles.
    if (facts.mapped || facts.iconic) style |= WS_VISIBLE;
    if (facts.iconic) style |= WS_MINIMIZE;
    if (!facts.topLevel) style |= WS_CHILD;
    return style;
}

DWORD XWindowExStyle(const XWindowFacts& facts) {
    // Override-redirect windows, such as menus and tooltips, bypass the window manager and count
    // as tool windows here.
    return (!facts.normalType || facts.overrideRedirect) ? WS_EX_TOOLWINDOW : 0;
}

HWND GetDesktopWindow() {
    XServer* server = Server();
    return server != nullptr ? Handle(server->Root()) : nullptr;
}

HWND GetWindow(HWND hwnd, UINT command) {
    XServer* server = XServer::IsWindowHandle(hwnd) ? Server() : nullptr;
    if (server == nullptr) return nullptr;
    const unsigned long window = XServer::WindowOf(hwnd);
    if (command == GW_CHILD) {
        std::vector<unsigned long> children = Siblings(server, window);
        return children.empty() ? nullptr : Handle(children.front());
    }
    if (command != GW_HWNDNEXT) return nullptr;
    XWindowFacts facts;
    if (!server->Facts(window, &facts)) return nullptr;
    // A top-level window is looked up in the root's list, as its X parent may be a frame and not
    // the root.
    std::vector<unsigned long> siblings = Siblings(server, facts.topLevel ? server->Root() : facts.parent);
    auto it = std::find(siblings.begin(), siblings.end(), window);
    // The iterator only advances when the window was found; the bottom window has no next one and
    // gives null.
    if (it == siblings.end() || ++it == siblings.end()) return nullptr;
    return Handle(*it);
}

BOOL IsIconic(HWND hwnd) {
    // Handles that are not X windows keep their minimized state in their own style bits.
    if (!XServer::IsWindowHandle(hwnd)) return (GetWindowStyle(hwnd) & WS_MINIMIZE) ? 1 : 0;
    XWindowFacts facts;
    return XWindowFactsOf(hwnd, &facts) && facts.iconic ? 1 : 0;
}

BOOL GetWindowInfo(HWND hwnd, WINDOWINFO* info) {
    XWindowFacts facts;
    if (info == nullptr || !XWindowFactsOf(hwnd, &facts)) return 0;
    info->rcWindow = RECT{facts.x, facts.y, facts.x + facts.width, facts.y + facts.height};
    // The client area is the window less its border on each side: x 10, width 100 and border 2
    // give 12 to 108.
    info->rcClient = RECT{facts.x + facts.border, facts.y + facts.border, facts.x + facts.width - facts.border,
                          facts.y + facts.height - facts.border};
    info->dwStyle = XWindowStyle(facts);
    info->dwExStyle = XWindowExStyle(facts);
    info->cxWindowBorders = static_cast<UINT>(facts.border);
    info->cyWindowBorders = static_cast<UINT>(facts.border);
    return 1;
}

int GetClassName(HWND hwnd, char* name, int size) {
    XWindowFacts facts;
    if (name == nullptr || size <= 0 || !XWindowFactsOf(hwnd, &facts)) return 0;
    // One byte is kept for the terminator: size 4 cuts XTerm to XTe and answers 3.
    const size_t length = std::min(facts.className.size(), static_cast<size_t>(size - 1));
    std::memcpy(name, facts.className.data(), length);
    name[length] = '\0';
    return static_cast<int>(length);
}

HWND WindowFromPoint(POINT pt) {
    XServer* server = Server();
    if (server == nullptr) return nullptr;
    std::set<unsigned long> skip;
    for (HWND own : XWindowsOfLayer()) {
        // The program's own transparent windows let the mouse through, so the search must look at
        // what lies beneath them.
        if (GetWindowExStyle(own) & WS_EX_TRANSPARENT) skip.insert(XServer::WindowOf(XDesktopHandle(own)));
    }
    const unsigned long window =
        server->WindowAt(PhysicalFromLogical(pt.x, true), PhysicalFromLogical(pt.y, false), skip);
    // Where no window is hit, the point belongs to the desktop.
    return Handle(window != 0 ? window : server->Root());
}

HWND FindWindowEx(HWND parent, HWND childAfter, const char* className, const char* windowName) {
    XServer* server = Server();
    if (server == nullptr) return nullptr;
    if (parent != nullptr && !XServer::IsWindowHandle(parent)) return nullptr;
    const unsigned long window = parent == nullptr ? server->Root() : XServer::WindowOf(parent);
    std::vector<unsigned long> children = Siblings(server, window);
    auto it = children.begin();
    // Starting behind childAfter lets a caller pass the last match to find the next; a window that
    // is no longer among the children ends the search with null.
    if (childAfter != nullptr) {
        it = std::find(children.begin(), children.end(), XServer::WindowOf(childAfter));
        if (it == children.end()) return nullptr;
        ++it;
    }
    for (; it != children.end(); ++it) {
        XWindowFacts facts;
        // A window that closed after the list was read is passed over, and the search goes on.
        if (!server->Facts(*it, &facts)) continue;
        // A null name matches any window; otherwise the whole text must be equal, including case.
        if (className != nullptr && facts.className != className) continue;
        if (windowName != nullptr && facts.title != windowName) continue;
        return Handle(*it);
    }
    return nullptr;
}

}  // namespace win
