// The toolkit's X connection: X windows for the layer's window records, kept in step with the records, and X events
// turned into the records' messages on the thread the connection is bound to.
#include "win/XWindows.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
// clang-format on
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "base/TextConv.h"
#include "win/DesktopWindow.h"
#include "win/Display.h"
#include "win/InputState.h"
#include "win/Paint.h"
#include "win/WindowState.h"
#include "win/XServer.h"
#include "win/XWindowSync.h"
#include "x11capture/XErrors.h"

namespace win {
namespace {

using x11capture::ClearXError;
using x11capture::TrapXErrors;
using x11capture::XErrorSeen;

// Keeps one X window per attached window record and carries changes both ways. Record changes
// arrive through the xsync hooks, which read the record without the connection's lock, then
// compare it with what was last sent and issue only the requests needed. X events arrive through
// Pump on the bound thread, which queues them and has Translate turn them into posted messages or
// calls on the record. Since those calls run the hooks again, handlers store the new X state first
// and release the lock before calling. OpenXWindows must succeed before AttachXWindow, and a
// parent must be attached before its children.
enum AtomId : int {
    kWmProtocols,
    kWmDeleteWindow,
    kUtf8String,
    kNetWmName,
    kNetWmPid,
    kNetWmPing,
    kNetWmWindowType,
    kTypeNormal,
    kTypeDialog,
    kTypeUtility,
    kNetWmState,
    kStateAbove,
    kStateSkipTaskbar,
    kStateSkipPager,
    kStateMaximizedVert,
    kStateMaximizedHorz,
    kStateHidden,
    kNetActiveWindow,
    kNetSupportingWmCheck,
    kMotifWmHints,
    kAtomCount
};

// Indexed by AtomId: XInternAtoms fills Connection::atoms in this order, so a name added here
// needs its enumerator at the same position.
const char* const kAtomNames[kAtomCount] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "UTF8_STRING",
    "_NET_WM_NAME",
    "_NET_WM_PID",
    "_NET_WM_PING",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_STATE",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_HIDDEN",
    "_NET_ACTIVE_WINDOW",
    "_NET_SUPPORTING_WM_CHECK",
    "_MOTIF_WM_HINTS",
};

constexpr Time kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 2;  // either way: the 4-pixel double-click rectangle
constexpr int kWheelDelta = 120;
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
constexpr long kActivateFromApplication = 1;
constexpr unsigned long kMotifDecorations = 2;  // the decorations field of _MOTIF_WM_HINTS is valid
constexpr long kInputEvents =
    ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask;
// StructureNotifyMask brings the configure, map and unmap events, and PropertyChangeMask the
// window manager's changes of _NET_WM_STATE.
constexpr long kWindowEvents = kInputEvents | ExposureMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask;

// What the X side of one record holds. Under the connection's lock.
struct XWin {
    HWND hwnd = nullptr;
    Window id = None;
    XWindowSpec spec;
    Visual* visual = nullptr;
    int depth = 0;
    XIC ic = nullptr;
    Window parent = None;               // the X parent: the root, or the parent record's X window
    bool shown = false;                 // mapped by us
    bool mapped = false;                // as the server reported
    RECT geometry;                      // last asked for or reported, in the X parent's coordinates
    unsigned long configureSerial = 0;  // our last geometry request: older ConfigureNotify events are stale
    bool maximized = false;             // _NET_WM_STATE as last set or read
    bool minimized = false;
    bool above = false;
    bool skipTaskbar = false;
    Atom type = None;
    Window transientFor = None;
    bool clickThrough = false;  // an empty input shape: the pointer reaches what lies below
    unsigned cursorShape = 0;
};

// A record's state as WindowState.h answers it, read without the connection's lock.
struct Record {
    RECT rect;  // screen coordinates; a child's in its parent's client coordinates
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::wstring title;
    bool child = false;
    bool visible = false;
    bool zoomed = false;
    bool iconic = false;
};

// Calls the layer's own window functions, so it has to run before the connection's lock is taken.
Record ReadRecord(HWND hwnd) {
    Record r;
    GetWindowRect(hwnd, &r.rect);
    r.style = GetWindowStyle(hwnd);
    r.exStyle = GetWindowExStyle(hwnd);
    r.parent = GetAncestorParent(hwnd);
    r.owner = GetWindowOwner(hwnd);
    r.title = GetWindowText(hwnd);
    // WS_CHILD without a parent counts as top-level, and its rectangle then stays in screen
    // coordinates.
    r.child = (r.style & WS_CHILD) && r.parent;
    r.visible = (r.style & WS_VISIBLE) != 0;
    r.zoomed = IsZoomed(hwnd) != 0;
    r.iconic = (r.style & WS_MINIMIZE) != 0;
    // X places a child relative to its parent. A child at screen (130, 90) whose parent's client
    // area starts at (100, 50) gets (30, 40); its size is unchanged.
    if (r.child) {
        POINT origin;
        ClientToScreen(r.parent, &origin);
        r.rect.left -= origin.x;
        r.rect.right -= origin.x;
        r.rect.top -= origin.y;
        r.rect.bottom -= origin.y;
    }
    return r;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// X refuses windows of zero width or height, so an empty or inverted rectangle asks for 1 pixel.
unsigned Clamp1(long v) { return static_cast<unsigned>(std::max(v, 1L)); }

// The last left press, kept to recognise a second one; armed is false when no first press is
// waiting.
struct Click {
    Window window = None;
    Time time = 0;
    int x = 0;
    int y = 0;
    bool armed = false;
};

// What one X connection shares between threads. The display, root, thread, atoms and visual are
// set before g_conn is published and only read afterwards; the window maps, focus, grab and
// cursors need the mutex. The mutex is not recursive, so nothing that calls back into the hooks
// may run while it is held.
class Connection {
public:
    Display* dpy = nullptr;
    int screen = 0;
    Window root = None;
    DWORD thread = 0;
    bool wm = false;  // a window manager runs
    Atom atoms[kAtomCount] = {};
    XIM im = nullptr;
    Visual* argbVisual = nullptr;
    Colormap argbColormap = None;

    std::mutex mutex;
    std::map<HWND, XWin> windows;
    std::map<Window, HWND> byId;
    HWND focus = nullptr;           // the window X gave the input focus
    unsigned long focusSerial = 0;  // our last focus request: older focus events are stale
    HWND grab = nullptr;            // the window holding our pointer grab
    // One font cursor per shape, made on first use and shared by the windows.
    std::map<unsigned, Cursor> cursors;

    // The bound thread only.
    std::deque<XEvent> pending;  // taken from X, not translated yet
    std::set<unsigned> keysDown;
    Click lastClick;

    Atom A(AtomId id) const { return atoms[id]; }
    // The pointer stays valid while other windows come and go, since map nodes do not move, but
    // not after this window's own entry is erased: use it under the lock.
    XWin* Find(HWND hwnd) {
        auto it = windows.find(hwnd);
        return it == windows.end() ? nullptr : &it->second;
    }
    HWND HwndOf(Window id) {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }
};

std::mutex g_openMutex;
std::atomic<Connection*> g_conn{nullptr};  // made once, never destroyed
std::atomic<int> g_attached{0};            // X windows that exist now

// The connection while any record has an X window.
Connection* Active() { return g_attached.load(std::memory_order_acquire) > 0 ? g_conn.load() : nullptr; }

// Also false before the connection is open.
bool OnBoundThread(const Connection* c) { return c != nullptr && c->thread == GetCurrentThreadId(); }

// ---- Properties (connection lock held) ----

void SetAtoms(Connection* c, Window id, Atom property, const std::vector<Atom>& values) {
    // Format 32 data is passed as C longs, which is the size of Atom. The property is replaced as
    // a whole, so an empty list clears what was there.
    XChangeProperty(c->dpy, id, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

void SetUtf8(Connection* c, Window id, Atom property, const std::string& text) {
    XChangeProperty(c->dpy, id, property, c->A(kUtf8String), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

std::vector<Atom> ReadAtoms(Connection* c, Window id, Atom property) {
    std::vector<Atom> values;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Drops earlier errors before the read. A missing property or one of another type gives an
    // empty list.
    ClearXError(c->dpy);
    if (XGetWindowProperty(c->dpy, id, property, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        values.assign(atoms, atoms + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

void SetNormalHints(Connection* c, const XWin& w) {
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) return;
    const long width = w.geometry.right - w.geometry.left;
    const long height = w.geometry.bottom - w.geometry.top;
    hints->flags = PPosition | USPosition;
    hints->x = static_cast<int>(w.geometry.left);
    hints->y = static_cast<int>(w.geometry.top);
    // Equal minimum and maximum pin the size. They hold the current size, so MoveResize has to
    // send them again when the program itself resizes such a window.
    if (!w.spec.resizable) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = static_cast<int>(Clamp1(width));
        hints->min_height = hints->max_height = static_cast<int>(Clamp1(height));
    } else if (w.spec.minWidth > 0 || w.spec.minHeight > 0) {
        hints->flags |= PMinSize;
        hints->min_width = std::max(w.spec.minWidth, 1);
        hints->min_height = std::max(w.spec.minHeight, 1);
    }
    XSetWMNormalHints(c->dpy, w.id, hints);
    XFree(hints);
}

// Asks the window manager to add or remove up to two states of a mapped window.
void SendState(Connection* c, const XWin& w, bool add, Atom first, Atom second) {
    // Follows the window manager protocol: the message names the window but goes to the root, with
    // the two substructure masks a window manager listens on. A second atom of None means there is
    // just one state to change.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.id;
    e.xclient.message_type = c->A(kNetWmState);
    e.xclient.format = 32;
    e.xclient.data.l[0] = add ? kStateAdd : kStateRemove;
    e.xclient.data.l[1] = static_cast<long>(first);
    e.xclient.data.l[2] = static_cast<long>(second);
    e.xclient.data.l[3] = 1;
    XSendEvent(c->dpy, c->root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
}

// _NET_WM_STATE from the record: set directly while no window manager looks after the window, else asked of it.
void ApplyState(Connection* c, XWin& w, const Record& rec) {
    const bool above = (rec.exStyle & WS_EX_TOPMOST) != 0;
    // Tool windows stay off the taskbar, and so do owned windows unless the spec marks them as
    // application windows.
    const bool skip = (rec.exStyle & WS_EX_TOOLWINDOW) || (rec.owner && !w.spec.appWindow);
    const bool maximized = rec.zoomed;
    const bool minimized = rec.iconic;
    if (above == w.above && skip == w.skipTaskbar && maximized == w.maximized && minimized == w.minimized) return;
    // Once mapped under a window manager the property belongs to it, so changes are requested one
    // by one. The minimised state is not sent here: xsync::Shown asks for it with XIconifyWindow.
    if (c->wm && w.mapped) {
        if (above != w.above) SendState(c, w, above, c->A(kStateAbove), None);
        if (skip != w.skipTaskbar) SendState(c, w, skip, c->A(kStateSkipTaskbar), c->A(kStateSkipPager));
        if (maximized != w.maximized) {
            SendState(c, w, maximized, c->A(kStateMaximizedVert), c->A(kStateMaximizedHorz));
        }
    } else {
        // The property is overwritten, so the states that apply have to be listed again, not just
        // the changed one.
        std::vector<Atom> states;
        if (above) states.push_back(c->A(kStateAbove));
        if (skip) {
            states.push_back(c->A(kStateSkipTaskbar));
            states.push_back(c->A(kStateSkipPager));
        }
        if (maximized) {
            states.push_back(c->A(kStateMaximizedVert));
            states.push_back(c->A(kStateMaximizedHorz));
        }
        if (minimized) states.push_back(c->A(kStateHidden));
        SetAtoms(c, w.id, c->A(kNetWmState), states);
    }
    // Remembered at once, so OnWmState sees no difference when the window manager confirms the
    // same state.
    w.above = above;
    w.skipTaskbar = skip;
    w.maximized = maximized;
    w.minimized = minimized;
}

// Window type and WM_TRANSIENT_FOR from the record's styles and owner.
void ApplyKind(Connection* c, XWin& w, const Record& rec) {
    // Stays None for an owner that has neither an X window here nor a tagged X handle; a hint set
    // earlier is then removed.
    Window transientFor = None;
    if (rec.owner) {
        if (XWin* owner = c->Find(rec.owner)) {
            transientFor = owner->id;
        } else if (XServer::IsWindowHandle(rec.owner)) {
            transientFor = XServer::WindowOf(rec.owner);  // another client's window (a picked window)
        }
    }
    if (transientFor != w.transientFor) {
        if (transientFor != None) {
            XSetTransientForHint(c->dpy, w.id, transientFor);
        } else {
            XDeleteProperty(c->dpy, w.id, XA_WM_TRANSIENT_FOR);
        }
        w.transientFor = transientFor;
    }
    // The tool window style is tested before the owner, so an owned tool window is a utility
    // window and not a dialog.
    const Atom type = (rec.exStyle & WS_EX_TOOLWINDOW) ? c->A(kTypeUtility)
                      : rec.owner                      ? c->A(kTypeDialog)
                                                       : c->A(kTypeNormal);
    if (type != w.type) {
        SetAtoms(c, w.id, c->A(kNetWmWindowType), {type});
        w.type = type;
    }
    // WS_EX_TRANSPARENT: clicks go through the window.
    const bool clickThrough = (rec.exStyle & WS_EX_TRANSPARENT) != 0;
    if (clickThrough != w.clickThrough) {
        if (clickThrough) {
            // Zero rectangles make the input shape empty, while the drawn shape stays as it is.
            XShapeCombineRectangles(c->dpy, w.id, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        } else {
            // A mask of None removes the input shape, and the window takes the pointer over its
            // normal area again.
            XShapeCombineMask(c->dpy, w.id, ShapeInput, 0, 0, None, ShapeSet);
        }
        w.clickThrough = clickThrough;
    }
}

void ApplyTitle(Connection* c, XWin& w, const Record& rec) {
    // The same UTF-8 text goes into both properties, for readers that know only WM_NAME as well.
    const std::string title = base::WideToUtf8(rec.title);
    SetUtf8(c, w.id, XA_WM_NAME, title);
    SetUtf8(c, w.id, c->A(kNetWmName), title);
}

// Without a window manager the layer stacks: top-most windows stay over the others.
void RaiseTopMost(Connection* c) {
    if (c->wm) return;
    // Each raise puts the window above the ones before it, so among several top-most windows the
    // last in map order ends on top.
    for (auto& [hwnd, w] : c->windows) {
        if (w.above && w.shown) XRaiseWindow(c->dpy, w.id);
    }
}

void MoveResize(Connection* c, XWin& w, const RECT& rect) {
    // Also ends the echo: OnConfigure stores the reported rectangle before it moves the record, so
    // the hook that follows finds nothing to send.
    if (SameRect(rect, w.geometry)) return;
    const bool sized = rect.right - rect.left != w.geometry.right - w.geometry.left ||
                       rect.bottom - rect.top != w.geometry.bottom - w.geometry.top;
    w.geometry = rect;
    // Taken before the call, because NextRequest gives the number the coming request will carry.
    // OnConfigure uses it to drop reports of older geometry.
    w.configureSerial = NextRequest(c->dpy);
    XMoveResizeWindow(c->dpy, w.id, static_cast<int>(rect.left), static_cast<int>(rect.top),
                      Clamp1(rect.right - rect.left), Clamp1(rect.bottom - rect.top));
    if (sized && !w.spec.resizable) SetNormalHints(c, w);
}

// Maps the window while the record is visible with a size (an empty window shows nothing), and not minimised without a
// window manager (nobody would keep the icon): withdrawn otherwise.
void UpdateMapping(Connection* c, XWin& w, const Record& rec) {
    // A visible record of size 0 by 40 stays unmapped, although Clamp1 gave its X window a width
    // of 1.
    const bool sized = rec.rect.right > rec.rect.left && rec.rect.bottom > rec.rect.top;
    const bool wanted = rec.visible && sized && !(rec.iconic && !c->wm);
    if (wanted && !w.shown) {
        // A window manager reads the position and size limits when the window is mapped, so they
        // must be up to date before that.
        if (w.parent == c->root) SetNormalHints(c, w);
        XMapWindow(c->dpy, w.id);
        w.shown = true;
    } else if (!wanted && w.shown) {
        if (w.parent == c->root) {
            // Besides unmapping, this sends the notice by which a window manager lets go of a
            // top-level window. Children have no manager and are just unmapped.
            XWithdrawWindow(c->dpy, w.id, c->screen);
        } else {
            XUnmapWindow(c->dpy, w.id);
        }
        w.shown = false;
    }
}

// Gives a mapped window the input focus: asked of the window manager, else set directly after raising it.
void Focus(Connection* c, XWin& w) {
    // This is a request the window manager may refuse, so c->focus is not set here; OnFocusIn sets
    // it when the focus really arrives.
    if (c->wm) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w.id;
        e.xclient.message_type = c->A(kNetActiveWindow);
        e.xclient.format = 32;
        e.xclient.data.l[0] = kActivateFromApplication;
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(c->dpy, c->root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
        return;
    }
    XRaiseWindow(c->dpy, w.id);
    // The raise may have covered top-most windows, so they are put back above.
    RaiseTopMost(c);
    // Focus events with a lower serial were produced before this request and are ignored by
    // IsStaleFocus.
    c->focusSerial = NextRequest(c->dpy);
    XSetInputFocus(c->dpy, w.id, RevertToParent, CurrentTime);
}

bool WindowManagerRunning(Connection* c) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // A compliant window manager keeps one window id in this root property, so exactly one item
    // counts as running.
    bool running = XGetWindowProperty(c->dpy, c->root, c->A(kNetSupportingWmCheck), 0, 1, False, XA_WINDOW, &type,
                                      &format, &count, &after, &data) == Success &&
                   data != nullptr && count == 1;
    if (data != nullptr) XFree(data);
    return running;
}

// Returns 0 for a cursor without a font shape, which SetXWindowCursor takes as no cursor of its
// own.
unsigned FontCursorOf(HCURSOR cursor) {
    switch (CursorId(cursor)) {
        case IDC_ARROW:
            return XC_left_ptr;
        case IDC_IBEAM:
            return XC_xterm;
        case IDC_WAIT:
            return XC_watch;
        case IDC_CROSS:
            return XC_crosshair;
        case IDC_UPARROW:
            return XC_sb_up_arrow;
        case IDC_SIZENWSE:
            return XC_bottom_right_corner;
        case IDC_SIZENESW:
            return XC_bottom_left_corner;
        case IDC_SIZEWE:
            return XC_sb_h_double_arrow;
        case IDC_SIZENS:
            return XC_sb_v_double_arrow;
        case IDC_SIZEALL:
            return XC_fleur;
        case IDC_NO:
            return XC_circle;
        case IDC_HAND:
            return XC_hand2;
        default:
            return 0;
    }
}

// Brings the X side of a record that has one up to date: `change` runs with the record read and the connection
// locked (top-level windows only when asked), then the requests go out.
template <class Change>
void SyncRecord(HWND hwnd, bool topLevelOnly, Change change) {
    Connection* c = Active();
    if (c == nullptr || !HasXWindow(hwnd)) return;
    // Read before locking, since the layer's functions must not run under the connection's lock.
    const Record rec = ReadRecord(hwnd);
    std::lock_guard<std::mutex> lock(c->mutex);
    // Looked up again: the window may have lost its X side between the check above and the lock.
    XWin* w = c->Find(hwnd);
    if (w == nullptr || (topLevelOnly && w->parent != c->root)) return;
    change(c, *w, rec);
    // Requests otherwise wait in Xlib's buffer until something else flushes it.
    XFlush(c->dpy);
}

// ---- Event translation (bound thread, no lock held unless named) ----

WPARAM MouseKeyFlags(unsigned state) {
    // X reports the state from before the event: a left press arrives without Button1Mask and its
    // release with it. OnButton corrects its own button's bit. X counts the middle button as 2 and
    // the right as 3.
    WPARAM flags = 0;
    if (state & ShiftMask) flags |= MK_SHIFT;
    if (state & ControlMask) flags |= MK_CONTROL;
    if (state & Button1Mask) flags |= MK_LBUTTON;
    if (state & Button2Mask) flags |= MK_MBUTTON;
    if (state & Button3Mask) flags |= MK_RBUTTON;
    return flags;
}

// Input reaches a window only while it and its parents are enabled.
bool AcceptsInput(HWND hwnd) {
    // The bound of 64 levels ends the walk even if the parent links form a loop.
    for (int depth = 0; hwnd && depth < 64; ++depth) {
        if (!IsWindowEnabled(hwnd)) return false;
        hwnd = GetAncestorParent(hwnd);
    }
    return true;
}

HWND TopLevelOf(HWND hwnd) {
    for (int depth = 0; depth < 64; ++depth) {
        HWND parent = GetAncestorParent(hwnd);
        if (!parent) break;
        hwnd = parent;
    }
    return hwnd;
}

// The window a mouse event goes to (the capture window, else the one under the pointer) and the point in its client
// coordinates, from the root position and where the record has the window: a window the program is moving gets the
// point as the program sees it.
HWND MouseTarget(HWND under, int rootX, int rootY, POINT* pt) {
    // A capture window without an X window is ignored, and the event goes to the window X named.
    HWND capture = GetCapture();
    HWND target = capture && HasXWindow(capture) ? capture : under;
    // A pointer at root (250, 180) over a client area starting at (200, 150) gives the point (50,
    // 30).
    POINT origin;
    ClientToScreen(target, &origin);
    *pt = POINT{rootX - origin.x, rootY - origin.y};
    return target;
}

bool IsDoubleClick(Connection* c, const XButtonEvent& e) {
    // Both presses must hit the same X window, within 500 ms and 2 pixels on each axis.
    Click& last = c->lastClick;
    const bool twice = last.armed && last.window == e.window && e.time - last.time <= kDoubleClickMs &&
                       std::abs(e.x_root - last.x) <= kDoubleClickDistance &&
                       std::abs(e.y_root - last.y) <= kDoubleClickDistance;
    // A recognised pair disarms the record, so of presses at 1000, 1300 and 1500 ms the second is
    // a double click and the third a new first click.
    last = twice ? Click{} : Click{e.window, e.time, e.x_root, e.y_root, true};
    return twice;
}

void OnButton(Connection* c, HWND under, const XButtonEvent& e) {
    // The position and, below, the button state are noted before a message is posted, so the
    // program finds them up to date when it handles the message.
    NoteCursorPos(e.x_root, e.y_root);
    const bool press = e.type == ButtonPress;
    POINT pt;
    HWND target = MouseTarget(under, e.x_root, e.y_root, &pt);
    if (!AcceptsInput(target)) return;
    const LPARAM lp = MAKELPARAM(static_cast<int>(pt.x), static_cast<int>(pt.y));
    WPARAM flags = MouseKeyFlags(e.state);
    // X reports a wheel notch as a press and release of button 4 or 5, so only the press counts.
    if (e.button == Button4 || e.button == Button5) {
        if (!press) return;
        // The delta sits in the upper word as 16 bits: one notch down is -120, 0xFF88, and gives
        // 0xFF880000 plus the key flags.
        const int delta = e.button == Button4 ? kWheelDelta : -kWheelDelta;
        PostMessage(target, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16 | flags, lp);
        return;
    }
    UINT down = 0, up = 0;
    WPARAM bit = 0;
    int vk = 0;
    switch (e.button) {
        case Button1:
            down = WM_LBUTTONDOWN, up = WM_LBUTTONUP, bit = MK_LBUTTON, vk = VK_LBUTTON;
            break;
        case Button2:
            down = WM_MBUTTONDOWN, up = WM_MBUTTONUP, bit = MK_MBUTTON, vk = VK_MBUTTON;
            break;
        case Button3:
            down = WM_RBUTTONDOWN, up = WM_RBUTTONUP, bit = MK_RBUTTON, vk = VK_RBUTTON;
            break;
        default:
            return;
    }
    NoteKeyState(vk, press);
    if (!press) {
        // The event's state still contains the released button, so its bit is taken out.
        PostMessage(target, up, flags & ~bit, lp);
        return;
    }
    // A press activates its top-level window, as a click does.
    HWND top = TopLevelOf(target);
    // Done before the button message is posted, so activation comes first. The hook for it may
    // also ask X for the focus.
    if (GetActiveWindow() != top) SetActiveWindow(top);
    UINT msg = down;
    if (e.button == Button1) {
        if (IsDoubleClick(c, e)) msg = WM_LBUTTONDBLCLK;
    } else {
        // Another button between two left presses keeps them from pairing up.
        c->lastClick = Click{};
    }
    PostMessage(target, msg, flags | bit, lp);
}

void OnMotion(HWND under, const XMotionEvent& e) {
    NoteCursorPos(e.x_root, e.y_root);
    POINT pt;
    HWND target = MouseTarget(under, e.x_root, e.y_root, &pt);
    if (!AcceptsInput(target)) return;
    PostMessage(target, WM_MOUSEMOVE, MouseKeyFlags(e.state),
                MAKELPARAM(static_cast<int>(pt.x), static_cast<int>(pt.y)));
}

void OnLeave(HWND hwnd, const XCrossingEvent& e) {
    // Leaves caused by a grab are not real movement, and NotifyInferior means the pointer went
    // into a child window. A window with the capture goes on receiving the mouse, so it is not
    // told of a leave.
    if (e.mode != NotifyNormal || e.detail == NotifyInferior || GetCapture() == hwnd) return;
    if (AcceptsInput(hwnd)) PostMessage(hwnd, WM_MOUSELEAVE, 0, 0);
}

// The text a key press types: through the window's input context, else from the keysym.
std::wstring TypedText(Connection* c, HWND hwnd, XKeyEvent& e) {
    XIC ic = nullptr;
    {
        // Only the context is fetched under the lock; the lookup below runs without it.
        std::lock_guard<std::mutex> lock(c->mutex);
        if (XWin* w = c->Find(hwnd)) ic = w->ic;
    }
    if (ic != nullptr) {
        std::string buffer(64, '\0');
        KeySym keysym = NoSymbol;
        Status status = 0;
        int n = Xutf8LookupString(ic, &e, buffer.data(), static_cast<int>(buffer.size()), &keysym, &status);
        // On overflow n is the size needed and nothing was stored, so the same event is looked up
        // again in a buffer of that size.
        if (status == XBufferOverflow) {
            buffer.assign(static_cast<size_t>(n), '\0');
            n = Xutf8LookupString(ic, &e, buffer.data(), static_cast<int>(buffer.size()), &keysym, &status);
        }
        // Other states mean that the key typed no text, for example while the input method is
        // still composing.
        if (status != XLookupChars && status != XLookupBoth) return std::wstring();
        buffer.resize(static_cast<size_t>(std::max(n, 0)));
        return base::Utf8ToWide(buffer);
    }
    char bytes[16];
    KeySym keysym = NoSymbol;
    const int n = XLookupString(&e, bytes, sizeof(bytes), &keysym, nullptr);
    // XLookupString applies Control itself, so Ctrl+C gives the single byte 0x03, which is passed
    // on as the character.
    if (n == 1 && static_cast<unsigned char>(bytes[0]) < 0x20) return std::wstring(1, static_cast<wchar_t>(bytes[0]));
    const char32_t code = CodePointFromKeysym(keysym);
    return code != 0 ? std::wstring(1, static_cast<wchar_t>(code)) : std::wstring();
}

void OnKey(Connection* c, HWND hwnd, XKeyEvent& e) {
    if (!AcceptsInput(hwnd)) return;
    const bool press = e.type == KeyPress;
    // Index 0 is the key without modifiers, so the virtual key does not change while Shift is
    // held.
    const KeySym keysym = XLookupKeysym(&e, 0);
    bool extended = false;
    const int vk = VirtualKeyFromKeysym(keysym, &extended);
    bool repeat = false;
    if (press) {
        // With detectable auto-repeat a held key sends further presses without releases between
        // them, so a keycode already in the set is a repeat.
        repeat = !c->keysDown.insert(e.keycode).second;
    } else {
        c->keysDown.erase(e.keycode);
    }
    // The state predates the event, so pressing Alt itself has to be recognised by its virtual
    // key.
    const bool alt = (e.state & Mod1Mask) != 0 || vk == VK_MENU;
    // The low word is a repeat count of 1 and the next byte the keycode less 8, X's offset from
    // the kernel's codes: keycode 38 gives 0x1E and the value 0x001E0001.
    auto lp = static_cast<LPARAM>(1u | ((e.keycode - 8u) & 0xFFu) << 16);
    if (extended) lp |= KF_EXTENDED_BIT;
    if (alt) lp |= LPARAM{1} << 29;
    // Bit 30 says the key was down before, which holds for a repeat and for a release; bit 31
    // marks the release.
    if (repeat || !press) lp |= LPARAM{1} << 30;
    if (!press) lp |= static_cast<LPARAM>(0x80000000u);
    // A keysym without a virtual key sends no key message, but its press can still type text
    // below.
    if (vk != 0) {
        NoteKeyState(vk, press);
        const UINT msg = press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        PostMessage(hwnd, msg, static_cast<WPARAM>(vk), lp);
    }
    if (!press) return;
    for (wchar_t ch : TypedText(c, hwnd, e)) {
        if (ch == 0x7F) continue;  // Delete types nothing
        PostMessage(hwnd, alt ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(ch), lp);
    }
}

bool IsStaleFocus(Connection* c, const XFocusChangeEvent& e) {
    // Changes made by a keyboard grab are temporary, and the pointer details do not mean that this
    // window itself has the focus.
    if (e.mode == NotifyGrab || e.mode == NotifyUngrab) return true;
    if (e.detail == NotifyPointer || e.detail == NotifyPointerRoot || e.detail == NotifyDetailNone) return true;
    std::lock_guard<std::mutex> lock(c->mutex);
    return e.serial < c->focusSerial;
}

void OnFocusIn(Connection* c, HWND hwnd, const XFocusChangeEvent& e) {
    if (e.detail == NotifyInferior || IsStaleFocus(c, e)) return;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        // Must be stored before SetActiveWindow: xsync::Activated compares with it and would
        // otherwise ask X for the focus it has just given.
        c->focus = hwnd;
        if (XWin* w = c->Find(hwnd); w && w->ic) XSetICFocus(w->ic);
    }
    // The lock is released by now, since these calls can run hooks that take it.
    if (GetActiveWindow() != hwnd) SetActiveWindow(hwnd);
    if (GetFocus() != hwnd) SetFocus(hwnd);
}

void OnFocusOut(Connection* c, HWND hwnd, const XFocusChangeEvent& e) {
    if (e.detail == NotifyInferior || IsStaleFocus(c, e)) return;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        // Cleared only if it still names this window, so a focus already recorded for another one
        // is kept.
        if (c->focus == hwnd) c->focus = nullptr;
        if (XWin* w = c->Find(hwnd); w && w->ic) XUnsetICFocus(w->ic);
    }
    // Releases now go to another window; a key left in the set would make its next press look like
    // a repeat.
    c->keysDown.clear();
    if (GetFocus() == hwnd) SetFocus(nullptr);
    if (GetActiveWindow() == hwnd) SetActiveWindow(nullptr);
}

void OnConfigure(Connection* c, HWND hwnd, const XConfigureEvent& e) {
    RECT rect;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        XWin* w = c->Find(hwnd);
        // If our last request was number 120, an event with serial 118 describes the geometry
        // before it and would move the record back. Events sent by a window manager are exempt
        // from the test.
        if (w == nullptr || (!e.send_event && e.serial < w->configureSerial)) return;
        int x = e.x;
        int y = e.y;
        if (w->parent == c->root && !e.send_event) {
            // Inside a window manager's frame the event is relative to the frame: ask where the window is.
            Window child = None;
            XTranslateCoordinates(c->dpy, w->id, c->root, 0, 0, &x, &y, &child);
        }
        rect = RECT{x, y, x + e.width, y + e.height};
        // Stored before the record moves, so MoveResize finds the rectangles equal and sends no
        // request back.
        w->geometry = rect;
    }
    // Called without the lock, because the record's change runs the geometry hook.
    MoveWindow(hwnd, static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.right - rect.left),
               static_cast<int>(rect.bottom - rect.top), 1);
}

void OnMap(Connection* c, HWND hwnd, bool mapped) {
    std::lock_guard<std::mutex> lock(c->mutex);
    XWin* w = c->Find(hwnd);
    if (w == nullptr) return;
    // Tells ApplyState whether to write _NET_WM_STATE itself or to ask the window manager.
    w->mapped = mapped;
    if (!mapped) return;
    // Activated before the server showed it (a window manager maps later): the focus follows now.
    if (!c->wm && GetActiveWindow() == hwnd && c->focus != hwnd) Focus(c, *w);
    RaiseTopMost(c);
    XFlush(c->dpy);
}

void OnWmState(Connection* c, HWND hwnd) {
    bool maximized = false;
    bool minimized = false;
    bool maximizedChanged = false;
    bool minimizedChanged = false;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        XWin* w = c->Find(hwnd);
        if (w == nullptr) return;
        bool vert = false;
        bool horz = false;
        // If the property is missing the list is empty, and both states read as off.
        for (Atom a : ReadAtoms(c, w->id, c->A(kNetWmState))) {
            if (a == c->A(kStateMaximizedVert)) vert = true;
            if (a == c->A(kStateMaximizedHorz)) horz = true;
            if (a == c->A(kStateHidden)) minimized = true;
        }
        // A window maximised in one direction only does not count as maximised.
        maximized = vert && horz;
        maximizedChanged = maximized != w->maximized;
        minimizedChanged = minimized != w->minimized;
        // Stored before ShowWindow, so xsync::Shown does not send the window manager's own change
        // back to it.
        w->maximized = maximized;
        w->minimized = minimized;
    }
    if (minimizedChanged) ShowWindow(hwnd, minimized ? SW_SHOWMINNOACTIVE : SW_RESTORE);
    if (maximizedChanged) ShowWindow(hwnd, maximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
}

void OnClientMessage(Connection* c, HWND hwnd, const XClientMessageEvent& e) {
    if (e.message_type != c->A(kWmProtocols) || e.format != 32) return;
    const auto protocol = static_cast<Atom>(e.data.l[0]);
    if (protocol == c->A(kWmDeleteWindow)) {
        // A disabled window, such as one behind a modal dialog, is not asked to close.
        if (AcceptsInput(hwnd)) PostMessage(hwnd, WM_CLOSE, 0, 0);
        return;
    }
    if (protocol == c->A(kNetWmPing)) {
        std::lock_guard<std::mutex> lock(c->mutex);
        XEvent reply{};
        // The window manager's check that the program responds is answered with the same message,
        // its window replaced by the root. It is answered here, so a program that stops taking
        // messages stops answering.
        reply.xclient = e;
        reply.xclient.window = c->root;
        XSendEvent(c->dpy, c->root, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
        XFlush(c->dpy);
    }
}

void Translate(Connection* c, XEvent& e) {
    HWND hwnd = nullptr;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        hwnd = c->HwndOf(e.xany.window);
    }
    // Events still queued for a window destroyed meanwhile have no record any more and are
    // dropped.
    if (hwnd == nullptr || !IsWindow(hwnd)) return;
    switch (e.type) {
        case ButtonPress:
        case ButtonRelease:
            OnButton(c, hwnd, e.xbutton);
            break;
        case MotionNotify:
            OnMotion(hwnd, e.xmotion);
            break;
        case LeaveNotify:
            OnLeave(hwnd, e.xcrossing);
            break;
        case KeyPress:
        case KeyRelease:
            OnKey(c, hwnd, e.xkey);
            break;
        case FocusIn:
            OnFocusIn(c, hwnd, e.xfocus);
            break;
        case FocusOut:
            OnFocusOut(c, hwnd, e.xfocus);
            break;
        case ConfigureNotify:
            OnConfigure(c, hwnd, e.xconfigure);
            break;
        case Expose: {
            // X gives position and size in window coordinates; RECT wants right and bottom, so 10
            // + 30 becomes 40.
            const RECT r{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height};
            InvalidateRect(hwnd, &r);
            break;
        }
        case MapNotify:
        case UnmapNotify:
            OnMap(c, hwnd, e.type == MapNotify);
            break;
        case PropertyNotify:
            // Changes of other properties, including those the layer sets itself, need no answer.
            if (e.xproperty.atom == c->A(kNetWmState)) OnWmState(c, hwnd);
            break;
        case ClientMessage:
            OnClientMessage(c, hwnd, e.xclient);
            break;
        default:
            break;
    }
}

// Takes what X has for the connection and turns it into messages, one event at a time and in order (a message the
// translation sends may take messages again: it goes on with the same events).
void Pump(bool ready) {
    Connection* c = g_conn.load();
    // The event queue and the key state are used without a lock, which holds only while one thread
    // runs this.
    if (!OnBoundThread(c)) return;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        // Events may already sit in Xlib's queue although the descriptor is quiet, because waiting
        // for a reply reads them in as well. If there are none, only buffered requests go out.
        if (!ready && XEventsQueued(c->dpy, QueuedAlready) == 0) {
            XFlush(c->dpy);
            return;
        }
        // A library that opened a display of its own (the web engine's toolkit) may have put its handler on top.
        TrapXErrors(c->dpy);
        while (XPending(c->dpy) > 0) {
            XEvent e;
            XNextEvent(c->dpy, &e);
            // The input method sees each event first; those it consumes must not reach the window
            // as keys.
            if (XFilterEvent(&e, None)) continue;
            c->pending.push_back(e);
        }
    }
    while (!c->pending.empty()) {
        XEvent e = c->pending.front();
        // Removed before it is translated: a nested Pump goes on with the next event and does not
        // see this one again.
        c->pending.pop_front();
        // One mouse move for a run of motion.
        if (e.type == MotionNotify && !c->pending.empty() && c->pending.front().type == MotionNotify &&
            c->pending.front().xmotion.window == e.xmotion.window) {
            // Drops the earlier of two neighbouring moves in one window, so of three in a row the
            // last is translated. A button event between them keeps both, and the order of moves
            // and clicks holds.
            continue;
        }
        Translate(c, e);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

bool OpenXWindows(const std::string& name) {
    std::lock_guard<std::mutex> open(g_openMutex);
    // A second call opens nothing and ignores the name; it succeeds only on the thread the
    // connection is bound to.
    if (Connection* c = g_conn.load()) return OnBoundThread(c);
    XInitThreads();
    Display* dpy = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (dpy == nullptr) return false;
    TrapXErrors(dpy);
    auto* c = new Connection;
    c->dpy = dpy;
    c->screen = DefaultScreen(dpy);
    c->root = RootWindow(dpy, c->screen);
    // The calling thread becomes the bound thread: it attaches windows and receives their events.
    c->thread = GetCurrentThreadId();
    XInternAtoms(dpy, const_cast<char**>(kAtomNames), kAtomCount, False, c->atoms);
    XVisualInfo info{};
    // A 32-bit visual has room for alpha. Without one argbVisual stays null and translucent
    // windows use the default visual.
    if (XMatchVisualInfo(dpy, c->screen, 32, TrueColor, &info)) {
        c->argbVisual = info.visual;
        c->argbColormap = XCreateColormap(dpy, c->root, info.visual, AllocNone);
    }
    c->wm = WindowManagerRunning(c);
    // A held key then sends repeated presses without releases between them, which the repeat test
    // in OnKey relies on.
    XkbSetDetectableAutoRepeat(dpy, True, nullptr);
    // The input method is optional: if none opens, im stays null and TypedText works from the
    // keysym.
    if (XSupportsLocale()) {
        XSetLocaleModifiers("");
        c->im = XOpenIM(dpy, nullptr, nullptr, nullptr);
    }
    // Published once the fields are filled, and before the message source is set, because Pump
    // reads g_conn.
    g_conn = c;
    SetThreadMessageSource(ConnectionNumber(dpy), [](bool ready) { Pump(ready); });
    OpenXDisplay(name);
    return true;
}

bool XWindowsOpen() { return g_conn.load() != nullptr; }

bool AttachXWindow(HWND hwnd, const XWindowSpec& spec) {
    Connection* c = g_conn.load();
    // Refuses other threads, dead windows and tagged handles, which name X windows that belong to
    // no record.
    if (!OnBoundThread(c) || !IsWindow(hwnd) || XServer::IsWindowHandle(hwnd)) return false;
    const Record rec = ReadRecord(hwnd);
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        // Attaching again succeeds without a change, and the new spec is ignored.
        if (c->Find(hwnd)) return true;
        XWin w;
        w.hwnd = hwnd;
        w.spec = spec;
        w.parent = c->root;
        if (rec.child) {
            XWin* parent = c->Find(rec.parent);
            if (parent == nullptr) return false;
            w.parent = parent->id;
        }
        XSetWindowAttributes attributes{};
        unsigned long mask = CWEventMask | CWBitGravity;
        attributes.event_mask = kWindowEvents;
        // Keeps the drawn content at the upper left corner on a resize, where X's default would
        // discard it.
        attributes.bit_gravity = NorthWestGravity;
        w.visual = DefaultVisual(c->dpy, c->screen);
        w.depth = DefaultDepth(c->dpy, c->screen);
        if (spec.translucent && c->argbVisual != nullptr) {
            w.visual = c->argbVisual;
            w.depth = 32;
            // A window whose depth differs from its parent's needs its own colormap and border
            // pixel; with the inherited ones X refuses to create it.
            attributes.colormap = c->argbColormap;
            attributes.border_pixel = 0;
            attributes.background_pixel = 0;
            mask |= CWColormap | CWBorderPixel | CWBackPixel;
        }
        w.geometry = rec.rect;
        TrapXErrors(c->dpy);
        // Older errors are cleared, so the check after XSync below speaks for this window alone.
        ClearXError(c->dpy);
        w.id = XCreateWindow(c->dpy, w.parent, static_cast<int>(rec.rect.left), static_cast<int>(rec.rect.top),
                             Clamp1(rec.rect.right - rec.rect.left), Clamp1(rec.rect.bottom - rec.rect.top), 0, w.depth,
                             InputOutput, w.visual, mask, &attributes);
        // The rest of this block is addressed to a window manager, which deals with top-level
        // windows only.
        if (!rec.child) {
            XClassHint hint{};
            std::string resName = program_invocation_short_name;
            std::string resClass = spec.className.empty() ? resName : spec.className;
            hint.res_name = resName.data();
            hint.res_class = resClass.data();
            XSetClassHint(c->dpy, w.id, &hint);
            Atom protocols[] = {c->A(kWmDeleteWindow), c->A(kNetWmPing)};
            XSetWMProtocols(c->dpy, w.id, protocols, 2);
            char host[256] = {};
            if (gethostname(host, sizeof(host) - 1) == 0) {
                XTextProperty machine{};
                char* list[] = {host};
                if (XStringListToTextProperty(list, 1, &machine)) {
                    XSetWMClientMachine(c->dpy, w.id, &machine);
                    XFree(machine.value);
                }
            }
            // Held in a long because Xlib reads format 32 items as longs.
            const long pid = getpid();
            XChangeProperty(c->dpy, w.id, c->A(kNetWmPid), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pid), 1);
            XWMHints wmHints{};
            wmHints.flags = InputHint | StateHint;
            wmHints.input = True;
            wmHints.initial_state = NormalState;
            XSetWMHints(c->dpy, w.id, &wmHints);
            SetNormalHints(c, w);
            if (!(rec.style & WS_CAPTION)) {
                // Flags say that the decorations field is valid, and that field, the third, is 0:
                // no frame around a window without a caption.
                const long motif[5] = {static_cast<long>(kMotifDecorations), 0, 0, 0, 0};
                XChangeProperty(c->dpy, w.id, c->A(kMotifWmHints), c->A(kMotifWmHints), 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(motif), 5);
            }
            ApplyTitle(c, w, rec);
            ApplyKind(c, w, rec);
            // The window is not mapped yet, so the state is written directly, and only if it
            // differs from the defaults of a fresh XWin.
            ApplyState(c, w, rec);
        }
        if (c->im != nullptr) {
            w.ic = XCreateIC(c->im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w.id,
                             XNFocusWindow, w.id, nullptr);
            long filter = 0;
            // XGetICValues returns null on success. The input method may need events beyond our
            // own mask, so its filter is added and does not replace it.
            if (w.ic != nullptr && XGetICValues(w.ic, XNFilterEvents, &filter, nullptr) == nullptr && filter != 0) {
                XSelectInput(c->dpy, w.id, kWindowEvents | filter);
            }
        }
        // Creation errors arrive late, so the round trip is needed before the result can be judged
        // and the window entered in the maps.
        XSync(c->dpy, False);
        if (XErrorSeen(c->dpy)) {
            if (w.ic != nullptr) XDestroyIC(w.ic);
            XDestroyWindow(c->dpy, w.id);
            XFlush(c->dpy);
            return false;
        }
        c->byId[w.id] = hwnd;
        c->windows[hwnd] = std::move(w);
        // Counted after both maps are filled; the release pairs with the acquire in Active.
        g_attached.fetch_add(1, std::memory_order_release);
    }
    // Called after the lock is released, since the hook takes it again. A record that was visible
    // before it was attached is mapped here.
    if (rec.visible) xsync::Shown(hwnd);
    return true;
}

bool HasXWindow(HWND hwnd) {
    Connection* c = Active();
    if (c == nullptr) return false;
    std::lock_guard<std::mutex> lock(c->mutex);
    return c->Find(hwnd) != nullptr;
}

HWND XDesktopHandle(HWND hwnd) {
    Connection* c = Active();
    if (c == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(c->mutex);
    XWin* w = c->Find(hwnd);
    // The tagged form lets the X window be named like other windows on the server; null means that
    // the record has none.
    return w ? static_cast<HWND>(XServer::WindowHandle(w->id)) : nullptr;
}

std::vector<HWND> XWindowsOfLayer() {
    std::vector<HWND> hwnds;
    Connection* c = Active();
    if (c == nullptr) return hwnds;
    std::lock_guard<std::mutex> lock(c->mutex);
    for (const auto& [hwnd, w] : c->windows) hwnds.push_back(hwnd);
    return hwnds;
}

bool GetXDrawable(HWND hwnd, XDrawable* drawable) {
    Connection* c = Active();
    if (c == nullptr || drawable == nullptr) return false;
    std::lock_guard<std::mutex> lock(c->mutex);
    XWin* w = c->Find(hwnd);
    if (w == nullptr) return false;
    *drawable = XDrawable{c->dpy, w->id, w->visual, w->depth};
    // The drawable holds the layer's own display and window id, so it is of use only while the
    // window stays attached.
    return true;
}

void FlushXWindows() {
    Connection* c = g_conn.load();
    if (c == nullptr) return;
    std::lock_guard<std::mutex> lock(c->mutex);
    XFlush(c->dpy);
}

bool SetXWindowCursor(HWND hwnd, HCURSOR cursor) {
    Connection* c = Active();
    if (c == nullptr) return false;
    std::lock_guard<std::mutex> lock(c->mutex);
    XWin* w = c->Find(hwnd);
    if (w == nullptr) return false;
    const unsigned shape = FontCursorOf(cursor);
    // Repeated calls with the same shape cost no request. A fresh window has shape 0, which
    // matches having no cursor defined.
    if (shape == w->cursorShape) return true;
    w->cursorShape = shape;
    if (shape == 0) {
        // The window then shows its parent's cursor.
        XUndefineCursor(c->dpy, w->id);
    } else {
        Cursor& font = c->cursors[shape];
        // Indexing the map has just inserted None for a new shape, and the reference stores the
        // created cursor there.
        if (font == None) font = XCreateFontCursor(c->dpy, shape);
        XDefineCursor(c->dpy, w->id, font);
    }
    XFlush(c->dpy);
    return true;
}

bool SetXWindowTextProperty(HWND hwnd, const std::string& property, const std::string& text) {
    Connection* c = Active();
    if (c == nullptr) return false;
    std::lock_guard<std::mutex> lock(c->mutex);
    XWin* w = c->Find(hwnd);
    if (w == nullptr) return false;
    const Atom atom = XInternAtom(c->dpy, property.c_str(), False);
    // Empty text removes the property instead of leaving an empty one.
    if (text.empty()) {
        XDeleteProperty(c->dpy, w->id, atom);
    } else {
        SetUtf8(c, w->id, atom, text);
    }
    XFlush(c->dpy);
    return true;
}

bool SetXWindowUrgency(HWND hwnd, bool urgent) {
    Connection* c = Active();
    if (c == nullptr) return false;
    std::lock_guard<std::mutex> lock(c->mutex);
    XWin* w = c->Find(hwnd);
    if (w == nullptr) return false;
    // The hints are one property written as a whole, so the current ones are read and a single bit
    // changed; input and initial state are kept.
    XWMHints* hints = XGetWMHints(c->dpy, w->id);
    XWMHints fresh{};
    XWMHints* h = hints != nullptr ? hints : &fresh;
    h->flags = urgent ? (h->flags | XUrgencyHint) : (h->flags & ~XUrgencyHint);
    XSetWMHints(c->dpy, w->id, h);
    if (hints != nullptr) XFree(hints);
    XFlush(c->dpy);
    return true;
}

namespace test {

void SyncXWindows() {
    Connection* c = g_conn.load();
    if (c == nullptr) return;
    std::lock_guard<std::mutex> lock(c->mutex);
    // Returns once the server has handled the requests sent so far; the events they caused are
    // kept in Xlib's queue.
    XSync(c->dpy, False);
}

}  // namespace test

// ---------------------------------------------------------------------------------------------------------------
// What the records tell their X windows (XWindowSync.h).

namespace xsync {

void Geometry(HWND hwnd) {
    SyncRecord(hwnd, false, [](Connection* c, XWin& w, const Record& rec) {
        MoveResize(c, w, rec.rect);
        // A size change can alter the mapping: a visible record that grows from empty to 100 by 50
        // is mapped here, after it has its size.
        UpdateMapping(c, w, rec);
    });
}

void Shown(HWND hwnd) {
    SyncRecord(hwnd, false, [](Connection* c, XWin& w, const Record& rec) {
        MoveResize(c, w, rec.rect);
        UpdateMapping(c, w, rec);
        // Both tests need the old w.minimized, so they come before ApplyState overwrites it.
        // Mapping an iconified window again is how a client asks to be restored.
        if (c->wm && w.shown && rec.iconic && !w.minimized) XIconifyWindow(c->dpy, w.id, c->screen);
        if (c->wm && w.shown && !rec.iconic && w.minimized) XMapWindow(c->dpy, w.id);
        // The window states concern top-level windows, so children skip them.
        if (w.parent == c->root) ApplyState(c, w, rec);
        RaiseTopMost(c);
    });
}

void Title(HWND hwnd) { SyncRecord(hwnd, true, ApplyTitle); }

void Relations(HWND hwnd) {
    SyncRecord(hwnd, false, [](Connection* c, XWin& w, const Record& rec) {
        Window parent = c->root;
        if (rec.child) {
            XWin* p = c->Find(rec.parent);
            // A parent without an X window leaves this window on the root.
            parent = p ? p->id : c->root;
        }
        if (parent != w.parent) {
            w.parent = parent;
            // The reparent request carries the new position, so the geometry and the serial are
            // recorded as for a move, and older reports are ignored.
            w.geometry = rec.rect;
            w.configureSerial = NextRequest(c->dpy);
            XReparentWindow(c->dpy, w.id, parent, static_cast<int>(rec.rect.left), static_cast<int>(rec.rect.top));
        }
        // Type, owner and state are of use only to a window manager, which does not look at
        // children.
        if (w.parent != c->root) return;
        ApplyKind(c, w, rec);
        ApplyState(c, w, rec);
    });
}

void Styles(HWND hwnd) {
    SyncRecord(hwnd, true, [](Connection* c, XWin& w, const Record& rec) {
        ApplyKind(c, w, rec);
        ApplyState(c, w, rec);
        // A window that has just become top-most has to come up now when no window manager stacks
        // it.
        RaiseTopMost(c);
    });
}

void Activated(HWND hwnd) {
    Connection* c = Active();
    if (c == nullptr || hwnd == nullptr) return;
    std::lock_guard<std::mutex> lock(c->mutex);
    XWin* w = c->Find(hwnd);
    // Focus that came from X is not asked for again; an unmapped window gets it once it is mapped.
    if (w == nullptr || c->focus == hwnd || !w->shown || w->parent != c->root) return;
    Focus(c, *w);
    XFlush(c->dpy);
}

void Captured(HWND hwnd) {
    Connection* c = Active();
    if (c == nullptr) return;
    std::lock_guard<std::mutex> lock(c->mutex);
    // Taking the capture again keeps the present grab. Otherwise the old one is released first,
    // whether or not a new one follows.
    if (c->grab == hwnd) return;
    if (c->grab != nullptr) XUngrabPointer(c->dpy, CurrentTime);
    c->grab = nullptr;
    XWin* w = hwnd ? c->Find(hwnd) : nullptr;
    // X refuses a grab on a window that is not viewable. If it fails, grab stays null and there is
    // nothing to release later.
    if (w != nullptr && w->shown &&
        XGrabPointer(c->dpy, w->id, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                     GrabModeAsync, None, None, CurrentTime) == GrabSuccess) {
        c->grab = hwnd;
    }
    XFlush(c->dpy);
}

void Destroyed(HWND hwnd) {
    Connection* c = Active();
    if (c == nullptr) return;
    std::lock_guard<std::mutex> lock(c->mutex);
    XWin* w = c->Find(hwnd);
    if (w == nullptr) return;
    // The grab and the focus are given up first, so neither goes on naming a window that is gone.
    if (c->grab == hwnd) {
        XUngrabPointer(c->dpy, CurrentTime);
        c->grab = nullptr;
    }
    if (c->focus == hwnd) c->focus = nullptr;
    // The input context refers to the window, so it goes before the window does.
    if (w->ic != nullptr) XDestroyIC(w->ic);
    XDestroyWindow(c->dpy, w->id);
    XFlush(c->dpy);
    // Has to precede the other erase, which destroys the entry w points to.
    c->byId.erase(w->id);
    c->windows.erase(hwnd);
    // At 0 Active returns null, and the hooks go back to doing nothing.
    g_attached.fetch_sub(1, std::memory_order_release);
}

}  // namespace xsync

}  // namespace win
