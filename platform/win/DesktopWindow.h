// The desktop's top-level windows on an X server: stands in for GetDesktopWindow, GetWindow (GW_CHILD, GW_HWNDNEXT),
// IsIconic, GetWindowInfo, GetClassName, WindowFromPoint and FindWindowEx. IsIconic also answers for the layer's own
// windows (minimised by ShowWindow). The other window calls (IsWindow, IsWindowVisible, GetWindowRect, GetClientRect,
// GetWindowStyle, GetWindowExStyle, GetWindowText, ClientToScreen, GetWindowThreadProcessId) answer for X windows too.
// An X window's handle is pointer-sized and never equals one of the layer's own windows.
//
// How X answers: visible is mapped or iconic; minimised is WM_STATE iconic or _NET_WM_STATE_HIDDEN; a tool window has
// a _NET_WM_WINDOW_TYPE other than normal or dialog, or is override-redirect; the child style marks a window that is
// neither a child of the root nor a client the window manager lists (inside its frame); rectangles are in root
// coordinates (logical when a test set a logical screen size), the border width is the X border; the class name is
// WM_CLASS's class; the title _NET_WM_NAME, else WM_NAME; the owning process _NET_WM_PID (0 when absent).
//
// Not provided: windows of the virtual screen here (GetDesktopWindow answers null without an X server), Z-order
// changes, owners.
//
// Threads: any thread.
#pragma once

#include "win/Message.h"
#include "win/Rect.h"
#include "win/XServer.h"

namespace win {

constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_CHILD = 5;
constexpr DWORD WS_MINIMIZE = 0x20000000;

struct WINDOWINFO {
    DWORD cbSize = sizeof(WINDOWINFO);
    RECT rcWindow;
    RECT rcClient;
    DWORD dwStyle = 0;
    DWORD dwExStyle = 0;
    DWORD dwWindowStatus = 0;
    UINT cxWindowBorders = 0;
    UINT cyWindowBorders = 0;
    uint16_t atomWindowType = 0;
    uint16_t wCreatorVersion = 0;
};

// The root window of the X server, or null while the X server is not the display's source.
HWND GetDesktopWindow();
// GW_CHILD: the topmost child (of the desktop: the first top-level window); GW_HWNDNEXT: the next sibling below.
HWND GetWindow(HWND hwnd, UINT command);
BOOL IsIconic(HWND hwnd);
BOOL GetWindowInfo(HWND hwnd, WINDOWINFO* info);
// Copies the class name (cut to `size` - 1 bytes, NUL-terminated); answers its length, 0 on failure.
int GetClassName(HWND hwnd, char* name, int size);
// The window at a screen point: the topmost viewable window there in the root's stacking order, then down to its
// deepest viewable child there (a child window answers, as on Windows; callers climb to the top level themselves);
// the desktop when no window is there. The layer's own windows shown on the X server are passed over while they carry
// WS_EX_TRANSPARENT. Null without an X server.
HWND WindowFromPoint(POINT pt);
// The next child of `parent` (the desktop's top-level windows for null or the desktop) after `childAfter` (null: from
// the first), top of the stacking order first, whose class name is `className` and whose title is `windowName` (null
// matches any). Null when none is left or without an X server.
HWND FindWindowEx(HWND parent, HWND childAfter, const char* className, const char* windowName);

// For the window calls of the layer: an X window's facts with its geometry in the display's coordinates; false for
// another handle or a window that vanished.
bool XWindowFactsOf(HWND hwnd, XWindowFacts* facts);
DWORD XWindowStyle(const XWindowFacts& facts);
DWORD XWindowExStyle(const XWindowFacts& facts);

}  // namespace win
