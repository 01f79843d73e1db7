// Windows on a real screen: the layer's window records shown as X11 windows on the toolkit's own connection to the X
// server (the display layer's connection, XServer.h, stays apart). A record with an X window attached is shown,
// moved, sized, titled, owned, raised, focused and grabbed by the window calls of WindowState.h, and the X events of
// its window come back as the messages the real system gives such windows:
// - ButtonPress/ButtonRelease: WM_LBUTTONDOWN/UP, WM_RBUTTONDOWN/UP, WM_MBUTTONDOWN/UP with MK_ flags; a second left
//   press within the double-click time (500 ms) and distance (4 pixels) gives WM_LBUTTONDBLCLK; buttons 4 and 5 give
//   WM_MOUSEWHEEL of +120 and -120 (with client coordinates, as the toolkit's hosts read them). A press activates its
//   top-level window. While a window has the capture (a pointer grab), it gets every mouse message.
// - MotionNotify: WM_MOUSEMOVE, one for a run of motion; LeaveNotify: WM_MOUSELEAVE (not while captured).
// - KeyPress/KeyRelease: WM_KEYDOWN/WM_KEYUP (WM_SYSKEYDOWN/WM_SYSKEYUP while Alt is down) with the virtual key of the
//   keysym (VirtualKeyFromKeysym) and lParam as the real system fills it: repeat count 1, scan code, extended bit,
//   bit 30 on repeats (detectable auto-repeat) and key up, bit 31 on key up. After a key down, one WM_CHAR
//   (WM_SYSCHAR with Alt) per code point of the text Xutf8LookupString gives through the input method, or from the
//   keysym without one; Delete gives none.
// - FocusIn/FocusOut: the thread's active and focus window (WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS).
// - ConfigureNotify: the record's rectangle (WM_MOVE, WM_SIZE); _NET_WM_STATE changes: maximised, minimised, restored.
// - Expose: the exposed part is to paint (Paint.h).
// - WM_DELETE_WINDOW: WM_CLOSE; _NET_WM_PING is answered.
// Input and close messages are posted to the window's queue, as real input is; those of a disabled window (a modal
// dialog's owner) are dropped.
//
// On the X side: a window of the record's size (a 32-bit ARGB visual for translucent windows when the server has
// one); the title as _NET_WM_NAME and WM_NAME; the owner as WM_TRANSIENT_FOR (also when the owner is another client's X
// window); WS_EX_TRANSPARENT as an empty input shape (clicks go through); tool windows as _NET_WM_WINDOW_TYPE_UTILITY,
// owned ones as _NET_WM_WINDOW_TYPE_DIALOG, the others normal; tool windows and owned windows that are no application
// windows skip the task bar; top-most as _NET_WM_STATE_ABOVE; fixed or minimum sizes as size hints; no decorations (the
// windows draw their own frame); WM_DELETE_WINDOW, _NET_WM_PING and _NET_WM_PID; show and hide as map and withdraw;
// maximised as _NET_WM_STATE_MAXIMIZED_*, minimised as iconic. Without a window manager the layer places and stacks the
// windows itself: top-most windows are raised over the others, an activated window gets the input focus
// (XSetInputFocus).
//
// Not provided: decorations and frames, display scaling, keyboard layouts and input methods other than the one
// Xutf8LookupString serves, drag and drop, the clipboard, more than screen 0. An X error (a window that vanished)
// fails the call it belongs to (XErrors.h).
//
// Threads: OpenXWindows binds the connection to the calling thread (the UI thread): its message queue waits on the
// connection too, and only its message taking reads and translates X events, so every modal loop gets them. The
// window calls may change records from any thread.
#pragma once

#include <string>
#include <vector>

#include "win/Cursor.h"
#include "win/Message.h"

struct _XDisplay;

namespace win {

// How a record's X window looks.
struct XWindowSpec {
    std::string className;  // the class of WM_CLASS (the program's window class)
    bool translucent = false;
    bool appWindow = false;  // shown in the task bar even when owned
    bool resizable = true;   // else the size is fixed
    int minWidth = 0;        // minimum size of a resizable window (0: none)
    int minHeight = 0;
};

// Opens the connection on display `name` (empty: $DISPLAY), binds it to the calling thread and makes the display
// layer answer from the same X server (OpenXDisplay). Later calls answer whether it is open and bound to the calling
// thread; the connection stays for the process's life.
bool OpenXWindows(const std::string& name);
// Whether the connection is open (on any thread).
bool XWindowsOpen();

// Gives `hwnd` an X window made from its record (rectangle, styles, title, owner): a top-level window, or a child
// window of a parent that has an X window. Unmapped until ShowWindow shows it (at once when the record is visible).
// On the bound thread only; false without the connection or for a child of a window without one.
bool AttachXWindow(HWND hwnd, const XWindowSpec& spec);
bool HasXWindow(HWND hwnd);
// The handle under which the display layer and capture see the window (XServer::WindowHandle of its X window);
// null without one.
HWND XDesktopHandle(HWND hwnd);

// The layer's windows that have an X window now (any thread).
std::vector<HWND> XWindowsOfLayer();

// What drawing on a window's X window needs (cairo-xlib): the connection, the window, its visual and depth.
struct XDrawable {
    _XDisplay* display = nullptr;
    unsigned long window = 0;
    void* visual = nullptr;  // Visual*
    int depth = 0;
};
bool GetXDrawable(HWND hwnd, XDrawable* drawable);
// Sends what was drawn or requested to the server.
void FlushXWindows();

// The cursor shown over the window: the system cursors as X font cursors; null shows the parent's.
bool SetXWindowCursor(HWND hwnd, HCURSOR cursor);
// Sets a UTF-8 text property of the window (the name is interned); empty text removes it.
bool SetXWindowTextProperty(HWND hwnd, const std::string& property, const std::string& text);
// Sets or clears the window's urgency hint (how a window asks for attention: its task-bar entry flashes).
bool SetXWindowUrgency(HWND hwnd, bool urgent);

// The virtual key of an X keysym (letters, digits, F1-F12, arrows, Enter, Escape, Tab, Backspace, Delete, Insert,
// Home, End, page keys, space, Shift, Control, Alt, the keypad), 0 for others; `extended` (may be null) tells keys
// that set the extended bit.
int VirtualKeyFromKeysym(unsigned long keysym, bool* extended);
// The code point a keysym types (Latin-1 and the Unicode keysyms), 0 for none.
char32_t CodePointFromKeysym(unsigned long keysym);

namespace test {
// Waits until the server has handled every request of the toolkit's connection.
void SyncXWindows();
}  // namespace test

}  // namespace win
