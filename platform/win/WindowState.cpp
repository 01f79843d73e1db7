// Geometry, visibility, styles and input state of screenless windows, and the primary display's size.
#include "win/WindowState.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "base/TextConv.h"
#include "win/DesktopWindow.h"
#include "win/XWindowSync.h"
#include "win/XWindows.h"

namespace win {

namespace {

// What this layer remembers about one window. Records live in g_states, keyed by handle, and
// StateLocked makes them with these defaults on first use. Setters change the record under
// g_mutex, release it, and only then tell the attached X window and send messages. `parent` and
// `owner` are separate links: the first places a child window, the second is what GetParent
// answers for other windows.
struct State {
    RECT rect;  // screen coordinates for top-level windows, parent client coordinates for child windows
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    HWND owner = nullptr;
    bool zoomed = false;
    bool iconic = false;
    bool flashRequested = false;
    // Last request given to FlashWindowEx; it means something only once flashRequested is true.
    FLASHWINFO flash;
    // Rectangle to return to when a maximised window is shown normally; written at the moment of
    // maximising.
    RECT restore;
    std::wstring title;
    uint32_t layeredKey = 0;
    uint8_t layeredAlpha = 255;
    DWORD layeredFlags = 0;
};

// One installed keyboard hook, bound to the thread whose key messages it sees.
struct Hook {
    HHOOK id;
    HOOKPROC proc;
    DWORD thread;
};

// Guards g_states, g_hooks and g_nextHook. It is not recursive, and window procedures and hook
// procedures may call back into these functions, so it must be released before either is run.
std::mutex g_mutex;
std::map<HWND, State> g_states;
std::vector<Hook> g_hooks;
// Starts at 1 so that no hook id equals nullptr, which is the failure answer.
uintptr_t g_nextHook = 1;

// These three handles are not cleared when their window is destroyed, so readers test them with
// IsWindow and treat a dead one as null.
thread_local HWND t_active = nullptr;
thread_local HWND t_focus = nullptr;
thread_local HWND t_capture = nullptr;

// Drops records of destroyed windows (handles are never reused, so a stale record is only memory).
void SweepLocked() {
    for (auto it = g_states.begin(); it != g_states.end();) {
        if (!IsWindow(it->first)) {
            // erase answers the next element, so the iterator is advanced by hand only when
            // nothing was removed.
            it = g_states.erase(it);
        } else {
            ++it;
        }
    }
}

// The record of a live window, made on first use. Caller holds g_mutex.
State* StateLocked(HWND hwnd) {
    // X window handles have no record here; functions that support them read XWindowFacts before
    // they get this far.
    if (XServer::IsWindowHandle(hwnd) || !IsWindow(hwnd)) return nullptr;
    auto it = g_states.find(hwnd);
    if (it != g_states.end()) return &it->second;
    // Sweeps only when a record is about to be added and the count is a multiple of 64 (64, 128,
    // ...). With 64 records of which 10 are dead, 54 stay and the new one makes 55. Pointers to
    // records of live windows stay valid, since std::map does not move its elements.
    if (g_states.size() >= 64 && (g_states.size() & 63) == 0) SweepLocked();
    return &g_states[hwnd];
}

// Needs both the style and a parent: a window with WS_CHILD but no parent is handled as top-level,
// in screen coordinates.
bool IsChildWindow(const State& s) { return (s.style & WS_CHILD) && s.parent; }

// Offset of a window's client origin on the screen.
POINT OriginLocked(HWND hwnd) {
    POINT p;
    // The limit of 64 levels also ends the walk should the parent links form a loop.
    for (int depth = 0; hwnd && depth < 64; ++depth) {
        auto it = g_states.find(hwnd);
        if (it == g_states.end()) break;
        // Adds up offsets from the window outwards: a child at (10, 20) in a top-level window at
        // (100, 50) gives (110, 70).
        p.x += it->second.rect.left;
        p.y += it->second.rect.top;
        // A top-level rectangle is already in screen coordinates, so nothing above it may be
        // added.
        if (!IsChildWindow(it->second)) break;
        hwnd = it->second.parent;
    }
    return p;
}

// Drops the message for a null or dead window, so callers can pass a previous window that may not
// exist, or one that an earlier message destroyed. Call it without g_mutex held.
void Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (hwnd && IsWindow(hwnd)) SendMessage(hwnd, msg, wp, lp);
}

// Moves and sizes a window and sends WM_MOVE / WM_SIZE for what changed.
void Place(HWND hwnd, int x, int y, int w, int h, bool move, bool size, WPARAM sizeKind = SIZE_RESTORED) {
    bool moved = false, sized = false;
    int cw = 0, ch = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        State* s = StateLocked(hwnd);
        if (!s) return;
        RECT r = s->rect;
        if (move && (r.left != x || r.top != y)) {
            // Width and height are taken before the corner changes, so a move keeps the size: (10,
            // 10, 110, 60) moved to (30, 40) becomes (30, 40, 130, 90).
            long dw = r.right - r.left, dh = r.bottom - r.top;
            r.left = x;
            r.top = y;
            r.right = x + dw;
            r.bottom = y + dh;
            moved = true;
        }
        if (size) {
            // Negative sizes become 0, so right and bottom never fall below left and top here.
            w = std::max(w, 0);
            h = std::max(h, 0);
            if (r.right - r.left != w || r.bottom - r.top != h) {
                r.right = r.left + w;
                r.bottom = r.top + h;
                sized = true;
            }
        }
        s->rect = r;
        // Taken under the lock, so the WM_SIZE below reports this placement even if the WM_MOVE
        // handler resizes the window again.
        cw = r.right - r.left;
        ch = r.bottom - r.top;
    }
    if (moved || sized) xsync::Geometry(hwnd);
    if (moved) Send(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
    // A kind other than SIZE_RESTORED is announced even when the size did not change, so
    // maximising a window that already fills the display still sends WM_SIZE.
    if (sized || sizeKind != SIZE_RESTORED) Send(hwnd, WM_SIZE, sizeKind, MAKELPARAM(cw, ch));
}

}  // namespace

BOOL GetWindowRect(HWND hwnd, RECT* rc) {
    if (XWindowFacts x; XServer::IsWindowHandle(hwnd)) {
        if (!rc || !XWindowFactsOf(hwnd, &x)) return 0;
        *rc = RECT{x.x, x.y, x.x + x.width, x.y + x.height};
        return 1;
    }
    if (!rc) return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    State* s = StateLocked(hwnd);
    if (!s) return 0;
    // The recorded rectangle of a child is relative to its parent, so the position comes from the
    // summed origin and only the size from the record.
    POINT o = OriginLocked(hwnd);
    rc->left = o.x;
    rc->top = o.y;
    rc->right = o.x + (s->rect.right - s->rect.left);
    rc->bottom = o.y + (s->rect.bottom - s->rect.top);
    return 1;
}

// The client area starts at (0, 0). For an X window the border is taken off both sides: width 200
// with border 1 gives 198.
BOOL GetClientRect(HWND hwnd, RECT* rc) {
    if (XWindowFacts x; XServer::IsWindowHandle(hwnd)) {
        if (!rc || !XWindowFactsOf(hwnd, &x)) return 0;
        *rc = RECT{0, 0, x.width - 2L * x.border, x.height - 2L * x.border};
        return 1;
    }
    if (!rc) return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    State* s = StateLocked(hwnd);
    if (!s) return 0;
    *rc = RECT{0, 0, s->rect.right - s->rect.left, s->rect.bottom - s->rect.top};
    return 1;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL /*repaint*/) {
    if (!IsWindow(hwnd)) return 0;
    Place(hwnd, x, y, width, height, true, true);
    return 1;
}

// Applies the top-most flag first, then the placement, then showing or hiding. Other values of
// `insertAfter` have no effect.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!IsWindow(hwnd)) return 0;
    if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            State* s = StateLocked(hwnd);
            if (s && insertAfter == HWND_TOPMOST) s->exStyle |= WS_EX_TOPMOST;
            if (s && insertAfter == HWND_NOTOPMOST) s->exStyle &= ~WS_EX_TOPMOST;
        }
        xsync::Styles(hwnd);
    }
    Place(hwnd, x, y, cx, cy, !(flags & SWP_NOMOVE), !(flags & SWP_NOSIZE));
    // SW_SHOWNA makes the window visible without reaching the activation step in ShowWindow.
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return 1;
}

// Works out the whole change on the record under the lock, then acts on it unlocked:
// WM_SHOWWINDOW, the new placement, the X window, and last the activation.
BOOL ShowWindow(HWND hwnd, int cmd) {
    bool wasVisible = false, zoom = false, unzoom = false;
    const bool minimize = cmd == SW_SHOWMINIMIZED || cmd == SW_MINIMIZE || cmd == SW_SHOWMINNOACTIVE;
    RECT target;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        State* s = StateLocked(hwnd);
        if (!s) return 0;
        wasVisible = (s->style & WS_VISIBLE) != 0;
        if (cmd == SW_HIDE) {
            s->style &= ~WS_VISIBLE;
        } else {
            // Minimising passes here too, so a minimised window still counts as visible.
            s->style |= WS_VISIBLE;
        }
        if (minimize) {
            s->iconic = true;
            s->style |= WS_MINIMIZE;
        } else if (s->iconic && cmd != SW_HIDE && cmd != SW_SHOWNA && cmd != SW_SHOW && cmd != SW_SHOWNOACTIVATE) {
            // Shown normally, maximised or restored: no longer minimised (a restore keeps a maximised window so).
            s->iconic = false;
            s->style &= ~WS_MINIMIZE;
            // Rewriting the command keeps a maximised window maximised: it becomes
            // SW_SHOWMAXIMIZED, and as `zoomed` is already set, neither branch below runs. Left as
            // SW_RESTORE, it would undo the maximising in the same call.
            if (cmd == SW_RESTORE) cmd = s->zoomed ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
        }
        if (cmd == SW_SHOWMAXIMIZED && !s->zoomed) {
            s->zoomed = true;
            s->style |= WS_MAXIMIZE;
            // Saved only on the step into the maximised state; a repeated maximise must not
            // replace it with the display's rectangle.
            s->restore = s->rect;
            {
                DisplayConfig display = GetPrimaryDisplay();
                target = RECT{0, 0, display.width, display.height};
            }
            zoom = true;
        } else if ((cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) && s->zoomed) {
            s->zoomed = false;
            s->style &= ~WS_MAXIMIZE;
            target = s->restore;
            unzoom = true;
        }
    }
    bool nowVisible = cmd != SW_HIDE;
    if (wasVisible != nowVisible) Send(hwnd, WM_SHOWWINDOW, nowVisible ? 1 : 0, 0);
    // `target` is filled only when one of these flags was set.
    if (zoom || unzoom) {
        Place(hwnd, target.left, target.top, target.right - target.left, target.bottom - target.top, true, true,
              zoom ? SIZE_MAXIMIZED : SIZE_RESTORED);
    }
    xsync::Shown(hwnd);
    bool activate = cmd == SW_SHOWNORMAL || cmd == SW_SHOW || cmd == SW_SHOWMAXIMIZED || cmd == SW_RESTORE;
    if (activate && !(GetWindowStyle(hwnd) & WS_CHILD)) SetActiveWindow(hwnd);
    // Hiding or minimising the active window leaves the thread with no active window; no other
    // window is picked.
    if ((cmd == SW_HIDE || minimize) && GetActiveWindow() == hwnd) SetActiveWindow(nullptr);
    return wasVisible ? 1 : 0;
}

BOOL IsWindowVisible(HWND hwnd) {
    // An iconified X window counts as visible, matching recorded windows, which keep WS_VISIBLE
    // while minimised.
    if (XWindowFacts x; XServer::IsWindowHandle(hwnd)) return XWindowFactsOf(hwnd, &x) && (x.mapped || x.iconic);
    std::lock_guard<std::mutex> lock(g_mutex);
    // Climbs from child to parent: one hidden level makes the answer 0, and reaching a visible
    // top-level window makes it 1. A chain that does not end within 64 levels counts as hidden.
    for (int depth = 0; depth < 64; ++depth) {
        State* s = StateLocked(hwnd);
        if (!s || !(s->style & WS_VISIBLE)) return 0;
        if (!IsChildWindow(*s)) return 1;
        hwnd = s->parent;
    }
    return 0;
}

BOOL IsZoomed(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_mutex);
    State* s = StateLocked(hwnd);
    return s && s->zoomed ? 1 : 0;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        State* s = StateLocked(hwnd);
        if (!s) return 0;
        wasDisabled = (s->style & WS_DISABLED) != 0;
        if (enable) {
            s->style &= ~WS_DISABLED;
        } else {
            s->style |= WS_DISABLED;
        }
    }
    // True when nothing changed, so WM_ENABLE is skipped: enabling a window that is already
    // enabled compares false with false and answers 0.
    if (wasDisabled == !enable) return wasDisabled ? 1 : 0;
    Send(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled ? 1 : 0;
}

BOOL IsWindowEnabled(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_mutex);
    State* s = StateLocked(hwnd);
    return s && !(s->style & WS_DISABLED) ? 1 : 0;
}

namespace {

// Makes `parent` the window's parent (the record only).
HWND SetParentOf(HWND hwnd, HWND parent) {
    std::lock_guard<std::mutex> lock(g_mutex);
    State* s = StateLocked(hwnd);
    if (!s) return nullptr;
    if (parent && !IsWindow(parent)) return nullptr;
    HWND old = s->parent;
    // Keep the window where it is on the screen.
    POINT before = OriginLocked(hwnd);
    // OriginLocked follows this link, so the old screen position had to be read before it changes.
    s->parent = parent;
    if (parent) {
        // A window is either a popup or a child, so WS_POPUP goes when WS_CHILD comes.
        s->style = (s->style & ~WS_POPUP) | WS_CHILD;
    } else {
        s->style &= ~WS_CHILD;
    }
    // A window at screen (300, 200) put into a parent with origin (100, 50) gets left and top
    // (200, 150). Without a parent the origin is zero and the rectangle holds screen coordinates
    // again.
    POINT parentOrigin = IsChildWindow(*s) ? OriginLocked(parent) : POINT{};
    long w = s->rect.right - s->rect.left, h = s->rect.bottom - s->rect.top;
    s->rect.left = before.x - parentOrigin.x;
    s->rect.top = before.y - parentOrigin.y;
    s->rect.right = s->rect.left + w;
    s->rect.bottom = s->rect.top + h;
    return old ? old : nullptr;
}

}  // namespace

HWND SetParent(HWND hwnd, HWND parent) {
    HWND old = SetParentOf(hwnd, parent);
    // Repeats the checks made in SetParentOf, because its nullptr can mean either a refusal or
    // that there was no previous parent.
    if (IsWindow(hwnd) && (!parent || IsWindow(parent))) xsync::Relations(hwnd);
    return old;
}

HWND GetParent(HWND hwnd) {
    // An X window's parent, for a window that is not a top-level one (X owners are not read).
    if (XWindowFacts x; XServer::IsWindowHandle(hwnd)) {
        if (!XWindowFactsOf(hwnd, &x) || x.topLevel || x.parent == 0) return nullptr;
        return static_cast<HWND>(XServer::WindowHandle(x.parent));
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    State* s = StateLocked(hwnd);
    if (!s) return nullptr;
    // The parent counts only while the window is a child; otherwise the owner is answered, which
    // may be null.
    if (IsChildWindow(*s)) return s->parent;
    return s->owner;
}

HWND GetAncestorParent(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_mutex);
    State* s = StateLocked(hwnd);
    return s && IsChildWindow(*s) ? s->parent : nullptr;
}

HWND SetWindowOwner(HWND hwnd, HWND owner) {
    HWND old = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        State* s = StateLocked(hwnd);
        if (!s) return nullptr;
        old = s->owner;
        // An owner that is not a live window is stored as no owner.
        s->owner = owner && IsWindow(owner) ? owner : nullptr;
    }
    xsync::Relations(hwnd);
    return old;
}

HWND GetWindowOwner(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_mutex);
    State* s = StateLocked(hwnd);
    return s ? s->owner : nullptr;
}

DWORD GetWindowStyle(HWND hwnd) {
    if (XWindowFacts x; XServer::IsWindowHandle(hwnd)) return XWindowFactsOf(hwnd, &x) ? XWindowStyle(x) : 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    State* s = StateLocked(hwnd);
    return s ? s->style : 0;
}

DWORD SetWindowStyle(HWND hwnd, DWORD style) {
    DWORD old = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        State* s = StateLocked(hwnd);
        if (!s) return 0;
        old = s->style;
        // Replaces all bits, including WS_VISIBLE, WS_DISABLED and WS_CHILD, which other functions
        // here read as state. To change one bit, start from GetWindowStyle. No message is sent,
        // and the `zoomed` and `iconic` marks are untouched.
        s->style = style;
    }
    xsync::Styles(hwnd);
    return old;
}

DWORD GetWindowExStyle(HWND hwnd) {
    if (XWindowFacts x; XServer::IsWindowHandle(hwnd)) return XWindowFactsOf(hwnd, &x) ? XWindowExStyle(x) : 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    State* s = StateLocked(hwnd);
    return s ? s->exStyle : 0;
}

DWORD SetWindowExStyle(HWND hwnd, DWORD exStyle) {
    DWORD old = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        State* s = StateLocked(hwnd);
        if (!s) return 0;
        old = s->exStyle;
        // WS_EX_TOPMOST, which SetWindowPos manages, lives in this value and is replaced with the
        // rest.
        s->exStyle = exStyle;
    }
    xsync::Styles(hwnd);
    return old;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, uint32_t colorKey, uint8_t alpha, DWORD flags) {
    std::lock_guard<std::mutex> lock(g_mutex);
    State* s = StateLocked(hwnd);
    if (!s) return 0;
    // All three values are stored whatever `flags` holds; the flags are kept so that a reader can
    // tell which of the others apply.
    s->layeredKey = colorKey;
    s->layeredAlpha = alpha;
    s->layeredFlags = flags;
    return 1;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, uint32_t* colorKey, uint8_t* alpha, DWORD* flags) {
    std::lock_guard<std::mutex> lock(g_mutex);
    State* s = StateLocked(hwnd);
    if (!s) return 0;
    // Callers pass null for values they do not need.
    if (colorKey) *colorKey = s->layeredKey;
    if (alpha) *alpha = s->layeredAlpha;
    if (flags) *flags = s->layeredFlags;
    return 1;
}

BOOL SetWindowText(HWND hwnd, const std::wstring& text) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        State* s = StateLocked(hwnd);
        if (!s) return 0;
        s->title = text;
    }
    xsync::Title(hwnd);
    return 1;
}

BOOL FlashWindowEx(const FLASHWINFO* info) {
    if (info == nullptr) return 0;
    bool wasFlashing = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        State* s = StateLocked(info->hwnd);
        if (!s) return 0;
        wasFlashing = s->flashRequested && s->flash.dwFlags != FLASHW_STOP;
        s->flash = *info;
        // Stays set after a FLASHW_STOP request, so testing::FlashRequest can report that stop as
        // the last request.
        s->flashRequested = true;
    }
    if (HasXWindow(info->hwnd)) SetXWindowUrgency(info->hwnd, info->dwFlags != FLASHW_STOP);
    return wasFlashing ? 1 : 0;
}

std::wstring GetWindowText(HWND hwnd) {
    if (XWindowFacts x; XServer::IsWindowHandle(hwnd))
        return XWindowFactsOf(hwnd, &x) ? base::Utf8ToWide(x.title) : L"";
    std::lock_guard<std::mutex> lock(g_mutex);
    State* s = StateLocked(hwnd);
    return s ? s->title : std::wstring();
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    if (XWindowFacts x; XServer::IsWindowHandle(hwnd)) {
        if (!pt || !XWindowFactsOf(hwnd, &x)) return 0;
        // Client coordinates begin inside the border: client x 5 in a window at x 100 with border
        // 2 is screen x 107.
        pt->x += x.x + x.border;
        pt->y += x.y + x.border;
        return 1;
    }
    if (!pt) return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    // Besides checking the window, this makes its record if needed, so OriginLocked finds one to
    // start from.
    if (!StateLocked(hwnd)) return 0;
    POINT o = OriginLocked(hwnd);
    pt->x += o.x;
    pt->y += o.y;
    return 1;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    if (!pt) return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!StateLocked(hwnd)) return 0;
    POINT o = OriginLocked(hwnd);
    pt->x -= o.x;
    pt->y -= o.y;
    return 1;
}

namespace {
// Whether the thread's focus window is `hwnd` or one of its children.
bool FocusInside(HWND hwnd) {
    HWND focus = t_focus && IsWindow(t_focus) ? t_focus : nullptr;
    for (int depth = 0; focus && depth < 64; ++depth) {
        if (focus == hwnd) return true;
        // GetAncestorParent takes g_mutex on each step, so this function must not be called with
        // it held.
        focus = GetAncestorParent(focus);
    }
    return false;
}
}  // namespace

HWND SetActiveWindow(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    HWND old = t_active && IsWindow(t_active) ? t_active : nullptr;
    if (old == hwnd) return old;
    // Set before the messages go out, so handlers that ask for the active window see the new one.
    // A handler may also activate another window or destroy this one, so the focus step below
    // checks both again.
    t_active = hwnd;
    xsync::Activated(hwnd);
    Send(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    Send(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    // As Win32 does, the keyboard focus follows into a newly active window (shown or clicked) unless it is already
    // inside it; the window that had it gets WM_KILLFOCUS.
    if (hwnd && t_active == hwnd && IsWindow(hwnd) && !FocusInside(hwnd)) SetFocus(hwnd);
    return old;
}

HWND GetActiveWindow() { return t_active && IsWindow(t_active) ? t_active : nullptr; }

HWND SetFocus(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    HWND old = t_focus && IsWindow(t_focus) ? t_focus : nullptr;
    if (old == hwnd) return old;
    // Set before the messages, so a WM_KILLFOCUS handler calling GetFocus already gets the new
    // window. The active window is left alone.
    t_focus = hwnd;
    Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    Send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() { return t_focus && IsWindow(t_focus) ? t_focus : nullptr; }

HWND SetCapture(HWND hwnd) {
    HWND old = t_capture && IsWindow(t_capture) ? t_capture : nullptr;
    // A dead handle counts as null, so passing one gives up the capture.
    t_capture = hwnd && IsWindow(hwnd) ? hwnd : nullptr;
    if (old != t_capture) xsync::Captured(t_capture);
    // Setting the same window again sends nothing; only a window that loses the capture is told.
    if (old && old != t_capture) Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(t_capture));
    return old;
}

BOOL ReleaseCapture() {
    HWND old = t_capture && IsWindow(t_capture) ? t_capture : nullptr;
    // Cleared before the message, so a WM_CAPTURECHANGED handler that calls ReleaseCapture again
    // finds nothing to release and the calls do not nest further.
    t_capture = nullptr;
    if (old) xsync::Captured(nullptr);
    if (old) Send(old, WM_CAPTURECHANGED, 0, 0);
    return 1;
}

HWND GetCapture() { return t_capture && IsWindow(t_capture) ? t_capture : nullptr; }

HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, void* /*module*/, DWORD threadId) {
    if (idHook != WH_KEYBOARD || !proc) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    HHOOK id = reinterpret_cast<HHOOK>(g_nextHook++);
    // Thread id 0 stands for the calling thread here, not for all threads.
    g_hooks.push_back({id, proc, threadId ? threadId : GetCurrentThreadId()});
    return id;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = std::find_if(g_hooks.begin(), g_hooks.end(), [&](const Hook& h) { return h.id == hook; });
    if (it == g_hooks.end()) return 0;
    g_hooks.erase(it);
    return 1;
}

// Has nothing to forward, because CallKeyboardHooks itself runs through the hooks. A hook that
// returns this 0 lets the next one see the key.
LRESULT CallNextHookEx(HHOOK /*hook*/, int /*code*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return 0; }

bool CallKeyboardHooks(const MSG& msg) {
    bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    if (!up && !down) return false;
    // The hooks run from a copy, without the lock, so a procedure may add or remove hooks. Such
    // changes take effect from the next key message; a hook removed during this pass is still
    // called.
    std::vector<Hook> hooks;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        DWORD self = GetCurrentThreadId();
        // Collected from the back, so the most recently installed hook runs first.
        for (auto it = g_hooks.rbegin(); it != g_hooks.rend(); ++it) {
            if (it->thread == self) hooks.push_back(*it);
        }
    }
    // Bit 31 is rebuilt from the message kind: lParam 0x00010001 stays as it is for a key down and
    // becomes 0x80010001 for a key up.
    LPARAM flags = msg.lParam & 0x7FFFFFFF;
    if (up) flags |= static_cast<LPARAM>(0x80000000u);
    for (const Hook& h : hooks) {
        // The first nonzero answer ends the pass, so older hooks do not see a swallowed key.
        if (h.proc(HC_ACTION, msg.wParam, flags) != 0) return true;
    }
    return false;
}

std::vector<HWND> GetOwnedWindows(HWND owner) {
    std::vector<HWND> owned;
    if (!owner) return owned;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& [hwnd, state] : g_states) {
        // The check is needed because records of destroyed windows stay in the map until a sweep.
        if (state.owner == owner && IsWindow(hwnd)) owned.push_back(hwnd);
    }
    // Sorting through reverse iterators puts the highest handle first: 1, 3, 2 becomes 3, 2, 1.
    std::sort(owned.rbegin(), owned.rend());
    return owned;
}

int ShowCommandOfSysCommand(WPARAM command) {
    // Windows uses the low four bits of the command itself, so they are masked off: 0xF122 is
    // handled as SC_RESTORE, 0xF120.
    switch (command & 0xFFF0) {
        case SC_MINIMIZE:
            return SW_MINIMIZE;
        case SC_MAXIMIZE:
            return SW_SHOWMAXIMIZED;
        case SC_RESTORE:
            return SW_RESTORE;
        default:
            // 0 could not mean "no command", as it is SW_HIDE.
            return -1;
    }
}

namespace testing {

void SetScreenSize(int width, int height) {
    // Starts from the current configuration so that its other settings survive the size change.
    DisplayConfig display = GetPrimaryDisplay();
    display.width = width;
    display.height = height;
    test::SetPrimaryDisplay(display);
}

int BroadcastPowerEvent(WPARAM event) {
    // Handles are gathered first and messaged after the lock is released; Send skips a window that
    // an earlier handler destroyed.
    std::vector<HWND> targets;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        SweepLocked();
        for (const auto& [hwnd, state] : g_states) {
            if (!IsChildWindow(state) && GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId())
                targets.push_back(hwnd);
        }
    }
    for (HWND hwnd : targets) Send(hwnd, WM_POWERBROADCAST, event, 0);
    return static_cast<int>(targets.size());
}

size_t WindowStateCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Without the sweep, destroyed windows would be counted until the map's next clean-up.
    SweepLocked();
    return g_states.size();
}

bool FlashRequest(HWND hwnd, FLASHWINFO* request) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Looks the handle up directly, not through StateLocked, so that asking does not create a
    // record.
    auto it = g_states.find(hwnd);
    if (it == g_states.end() || !it->second.flashRequested) return false;
    if (request) *request = it->second.flash;
    return true;
}

}  // namespace testing

}  // namespace win
