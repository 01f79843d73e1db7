// Window state without a screen: stands in for the Win32 calls on a window's geometry, visibility, enabled state,
// parent and owner, styles, title, and the thread's active, focus and capture windows, plus the primary display's
// size and thread keyboard hooks. Each change sends the window the message the real call sends (WM_MOVE, WM_SIZE,
// WM_SHOWWINDOW, WM_ENABLE, WM_ACTIVATE, WM_SETFOCUS/WM_KILLFOCUS, WM_CAPTURECHANGED), on the calling thread.
//
// Windows have no frame: the client area is the whole window. Top-level windows keep screen coordinates, child
// windows (WS_CHILD with a parent) their parent's client coordinates.
//
// A window record with an X window attached (XWindows.h) shows each change on it as well.
//
// Not provided: painting (Paint.h), Z-order beyond the top-most flag, minimised geometry, multiple monitors, window
// regions.
//
// Threads: state reads are safe from any thread; changes that send messages are made on the window's own thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "win/Display.h"
#include "win/Message.h"
#include "win/Rect.h"
#include "win/Window.h"

namespace win {

// Styles and extended styles (Win32 values).
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
// Hit tests (WindowFromPoint) pass over a window with this style, so clicks reach what lies under it.
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr DWORD WS_EX_LAYERED = 0x00080000;

// Window messages beyond Message.h (Win32 values).
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_INPUTLANGCHANGEREQUEST = 0x0050;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;

// WM_SIZE kinds, WM_ACTIVATE states.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MAXIMIZED = 2;
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

// WM_SYSCOMMAND commands: a host window that leaves the message to the default handling is minimised, maximised or
// restored as ShowWindow does (SW_MINIMIZE, SW_SHOWMAXIMIZED, SW_RESTORE).
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_RESTORE = 0xF120;
// The ShowWindow command of a WM_SYSCOMMAND command; -1 for other commands.
int ShowCommandOfSysCommand(WPARAM command);

// WM_POWERBROADCAST events (wParam).
constexpr WPARAM PBT_APMSUSPEND = 4;
constexpr WPARAM PBT_APMRESUMESUSPEND = 7;
constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 18;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// SetWindowPos.
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// GetSystemMetrics and the SM_ indices come from win/Display.h.

inline LPARAM MAKELPARAM(int lo, int hi) {
    return static_cast<LPARAM>(
        static_cast<uint32_t>((static_cast<uint32_t>(lo) & 0xFFFF) | ((static_cast<uint32_t>(hi) & 0xFFFF) << 16)));
}
inline int GET_X_LPARAM(LPARAM lp) { return static_cast<int16_t>(lp & 0xFFFF); }
inline int GET_Y_LPARAM(LPARAM lp) { return static_cast<int16_t>((lp >> 16) & 0xFFFF); }

BOOL GetWindowRect(HWND hwnd, RECT* rc);  // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* rc);  // (0, 0, width, height)
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// Answers whether the window was visible before. Minimising marks the window minimised (WS_MINIMIZE, IsIconic) and
// keeps its rectangle; no WM_SIZE is sent for it. Showing it normally, maximised or restored ends that.
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL IsWindowVisible(HWND hwnd);  // the window and all its parents
BOOL IsZoomed(HWND hwnd);
// Answers whether the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
// Parent of a child window (answers the previous one). A popup's "parent" in GetParent is its owner. For an X
// window GetParent answers the X parent of a window that is no top-level window (DesktopWindow.h), else null.
HWND SetParent(HWND hwnd, HWND parent);
HWND GetParent(HWND hwnd);
HWND GetAncestorParent(HWND hwnd);  // the parent only, never the owner
// The owner (GWL_HWNDPARENT); answers the previous owner.
HWND SetWindowOwner(HWND hwnd, HWND owner);
HWND GetWindowOwner(HWND hwnd);
// The live windows whose owner is `owner`, newest first (the order in which DestroyWindow takes owned windows).
std::vector<HWND> GetOwnedWindows(HWND owner);
DWORD GetWindowStyle(HWND hwnd);
DWORD SetWindowStyle(HWND hwnd, DWORD style);
DWORD GetWindowExStyle(HWND hwnd);
DWORD SetWindowExStyle(HWND hwnd, DWORD exStyle);
BOOL SetWindowText(HWND hwnd, const std::wstring& text);
std::wstring GetWindowText(HWND hwnd);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);

// Layered windows: the constant alpha (LWA_ALPHA) and colour key (LWA_COLORKEY) of a window, kept per window. FALSE
// for no window. Not provided: blending on an X window (the values are kept only).
constexpr DWORD LWA_COLORKEY = 0x00000001;
constexpr DWORD LWA_ALPHA = 0x00000002;
BOOL SetLayeredWindowAttributes(HWND hwnd, uint32_t colorKey, uint8_t alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, uint32_t* colorKey, uint8_t* alpha, DWORD* flags);

// Thread input state: each thread has its own active, focus and capture window.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Task-bar flashing. The layer keeps each window's last request (read by tests through testing::FlashRequest); a
// window with an X window shows a request as its urgency hint, set by any flags but FLASHW_STOP, cleared by it.
// Not provided: the flashing itself (count and time-out are kept, not run).
constexpr DWORD FLASHW_STOP = 0;
constexpr DWORD FLASHW_CAPTION = 0x1;
constexpr DWORD FLASHW_TRAY = 0x2;
constexpr DWORD FLASHW_ALL = 0x3;
constexpr DWORD FLASHW_TIMER = 0x4;
constexpr DWORD FLASHW_TIMERNOFG = 0xC;
struct FLASHWINFO {
    UINT cbSize = sizeof(FLASHWINFO);
    HWND hwnd = nullptr;
    DWORD dwFlags = 0;
    UINT uCount = 0;
    DWORD dwTimeout = 0;
};
// Answers whether the window was flashing before the call; 0 for a window that is not live.
BOOL FlashWindowEx(const FLASHWINFO* info);

// Thread keyboard hooks (WH_KEYBOARD). The hook sees (HC_ACTION, virtual key, flags) for each key message taken by
// a message loop of its thread before dispatch; flags bit 31 is set on key up. A nonzero answer swallows the key.
constexpr int WH_KEYBOARD = 2;
constexpr int HC_ACTION = 0;
using HHOOK = struct HHOOK__*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, void* module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
// Runs the calling thread's keyboard hooks for a key message; answers true when one swallowed it. Message loops
// call it before dispatching.
bool CallKeyboardHooks(const MSG& msg);

namespace testing {
// The primary display's size (default 1920 x 1080); the same as win::test::SetPrimaryDisplay's size.
void SetScreenSize(int width, int height);
// Windows with recorded state (live ones only).
size_t WindowStateCount();
// The last flash request made for `hwnd` (its flags, count and time-out); false when none was made.
bool FlashRequest(HWND hwnd, FLASHWINFO* request);
// Sends WM_POWERBROADCAST with `event` to every top-level window of the calling thread, as the system does on
// suspend and resume; answers how many windows it reached.
int BroadcastPowerEvent(WPARAM event);
}  // namespace testing

}  // namespace win
