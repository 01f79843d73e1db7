// Host windows: native window procedure, layout loading, input routing, timers, timeline, painting and the destroy
// and final-message steps.
#include "toolkit/SHostWnd.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <pugixml.hpp>
#include <thread>
#include <type_traits>

#include "base/StrUtil.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/KeyState.h"
#include "toolkit/SApplication.h"
#include "toolkit/SHostDisplay.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/StrUtil.h"
#include "toolkit/TestDriver.h"
#include "toolkit/ToolkitLog.h"
#include "win/Display.h"
#include "win/Paint.h"
#include "win/XWindows.h"

namespace toolkit {

namespace {

// The hosts that have a native window, per thread, in creation order (the test driver's Hosts()). Never destroyed: a
// thread's queue destroys the windows left at the thread's end, after its thread-local objects are gone.
struct HostLists {
    std::mutex mutex;
    std::map<std::thread::id, std::vector<SHostWnd*>> byThread;
};
HostLists& Lists() {
    static auto* lists = new HostLists;
    return *lists;
}

void AddHost(SHostWnd* host) {
    HostLists& lists = Lists();
    std::lock_guard<std::mutex> lock(lists.mutex);
    lists.byThread[std::this_thread::get_id()].push_back(host);
}

// Looks through the lists of all threads, so it also works when the host is deleted on another
// thread than the one that made its window. A second call for the same host finds nothing and does
// no harm, which matters because both the final message and the destructor call it.
void ForgetHost(SHostWnd* host) {
    HostLists& lists = Lists();
    std::lock_guard<std::mutex> lock(lists.mutex);
    for (auto it = lists.byThread.begin(); it != lists.byThread.end();) {
        std::erase(it->second, host);
        it = it->second.empty() ? lists.byThread.erase(it) : std::next(it);
    }
}

const char kLayoutMissing[] = "layout cannot be loaded: ";
const char kNoRenderFactory[] = "no render factory: cannot paint ";
const char kWindowCapped[] = "window size %dx%d capped to %dx%d: %s";
const char kLayoutTooLarge[] = "layout size %dx%d is beyond %lld pixels: %s";
const char kBlankLayout[] = "blank";

constexpr win::UINT_PTR kTimelineTimer = 1;
constexpr unsigned kTimelinePeriodMs = 10;
// Control timers are (tag | swnd << 8 | id): the tag keeps them apart from the window's own timers.
constexpr win::UINT_PTR kControlTimerTag = win::UINT_PTR{1} << 48;

// The control's handle sits from bit 8 up and its own timer id in the low byte: handle 5 with id 2
// gives 0x1000000000502. The cast to uint8_t keeps a negative char from spreading its sign bits
// over the handle.
win::UINT_PTR TimerKey(SWND swnd, char id) {
    return kControlTimerTag | (static_cast<win::UINT_PTR>(swnd) << 8) | static_cast<uint8_t>(id);
}

SWND SwndOfTimer(win::UINT_PTR key) { return static_cast<SWND>((key >> 8) & 0xFFFFFFFFu); }

// Travels through the window's creation to WndProc as the parameter of WM_CREATE. It lives on the
// stack of Create, so nothing may keep a pointer to it after that message.
struct CreateArgs {
    SHostWnd* self;
    win::HWND parent;
    win::DWORD style;
    win::DWORD exStyle;
};

}  // namespace

namespace {

// One row ties the toolkit's cursor, the system's id and the layout name together; the three
// lookups below all search this table, so a new cursor needs just a new row.
struct CursorEntry {
    SysCursor cursor;
    uintptr_t id;
    const char* name;
};
const CursorEntry kCursors[] = {
    {SysCursor::Arrow, win::IDC_ARROW, "arrow"},          {SysCursor::Hand, win::IDC_HAND, "hand"},
    {SysCursor::IBeam, win::IDC_IBEAM, "ibeam"},          {SysCursor::SizeWE, win::IDC_SIZEWE, "sizewe"},
    {SysCursor::SizeNS, win::IDC_SIZENS, "sizens"},       {SysCursor::SizeAll, win::IDC_SIZEALL, "sizeall"},
    {SysCursor::SizeNWSE, win::IDC_SIZENWSE, "sizenwse"}, {SysCursor::SizeNESW, win::IDC_SIZENESW, "sizenesw"},
    {SysCursor::UpArrow, win::IDC_UPARROW, "uparrow"},    {SysCursor::Wait, win::IDC_WAIT, "wait"},
    {SysCursor::Cross, win::IDC_CROSS, "cross"},          {SysCursor::No, win::IDC_NO, "no"},
};

}  // namespace

// Case does not matter and a leading "idc_" is dropped, so "IDC_HAND" and "hand" give the same
// cursor. An unknown name gives the arrow.
SysCursor CursorFromName(const std::string& raw) {
    std::string n = ToLower(raw);
    if (n.rfind("idc_", 0) == 0) n = n.substr(4);
    for (const CursorEntry& e : kCursors) {
        if (n == e.name) return e.cursor;
    }
    return SysCursor::Arrow;
}

// A window's size with each side at most kMaxPixelSide and its area at most kMaxPixelArea (the height gives way); a
// larger one is capped with a WARN line.
CSize CapWindowSize(CSize size, const std::string& layout) {
    const int cx = std::min(size.cx, kMaxPixelSide);
    const int cy = std::min(size.cy, kMaxPixelSide);
    // With an area limit of 1,000,000 a window of 2000x800 would become 2000x500. A width of zero
    // skips the division.
    const CSize capped(cx, cx > 0 ? static_cast<int>(std::min<int64_t>(cy, kMaxPixelArea / cx)) : cy);
    if (capped != size) {
        Log(LogLevel::Warning, base::StrFormat(kWindowCapped, size.cx, size.cy, capped.cx, capped.cy, layout.c_str()));
    }
    return capped;
}

// A handle whose id is not in the table, such as a custom cursor, is reported as the arrow.
SysCursor CursorFromHandle(win::HCURSOR cursor) {
    uintptr_t id = win::CursorId(cursor);
    for (const CursorEntry& e : kCursors) {
        if (id == e.id) return e.cursor;
    }
    return SysCursor::Arrow;
}

win::HCURSOR CursorHandle(SysCursor cursor) {
    for (const CursorEntry& e : kCursors) {
        if (cursor == e.cursor) return win::LoadCursor(nullptr, e.id);
    }
    return win::LoadCursor(nullptr, win::IDC_ARROW);
}

// The host is the root of its control tree and at the same time the container that serves it,
// hence the container set to itself.
SHostWnd::SHostWnd(const std::string& layoutResId) : layoutResId_(layoutResId) { SetContainer(this); }

// Destroying the window here still runs the destroy messages through WndProc, but by now virtual
// calls reach this class's versions and no longer those of a derived class. A derived class that
// needs its own destroy handling has to destroy the window in its own destructor, as SHostDialog
// does.
SHostWnd::~SHostWnd() {
    if (hwnd_ && win::IsWindow(hwnd_)) win::DestroyWindow(hwnd_);
    ForgetHost(this);
    StopAwaitingFirstFrame();
    deleted_.clear();
}

win::HWND SHostWnd::Create(win::HWND parent, int x, int y, int cx, int cy) {
    return Create(parent, win::WS_POPUP, 0, x, y, cx, cy);
}

// CreateWindowEx runs WM_CREATE, and with it LoadLayout, before it returns. The layout's size and
// flags are therefore known only after that call, and the steps below depend on this order: size,
// layout pass, display, then showing. Answers null when the host already has a window; a parent
// that is no window counts as none.
win::HWND SHostWnd::Create(win::HWND parent, win::DWORD style, win::DWORD exStyle, int x, int y, int cx, int cy) {
    if (hwnd_) return nullptr;
    if (parent && !win::IsWindow(parent)) parent = nullptr;
    CreateArgs args{this, parent, style, exStyle};
    win::HWND h = win::CreateWindowEx(parent, &SHostWnd::WndProc, &args);
    if (!h) return nullptr;
    // A side of zero or less is taken from the layout: asked for 0x300 with a layout size of
    // 400x200, the window becomes 400x300.
    const CSize size = CapWindowSize(CSize(cx > 0 ? cx : layoutSize_.cx, cy > 0 ? cy : layoutSize_.cy), layoutResId_);
    win::MoveWindow(h, x, y, size.cx, size.cy, 1);
    // Lay out at least once, also when the size did not change.
    OnNativeSize(GetClientSize());
    AttachDisplay();
    // WndProc removed WS_VISIBLE from the style, so the window appears here at the earliest, when
    // it has its size and its controls are placed.
    if (style & win::WS_VISIBLE) win::ShowWindow(h, win::SW_SHOWNOACTIVATE);
    return h;
}

// Without X11, or when attaching fails, display_ stays null. The host then works as before but
// paints nothing to a screen; Render still gives its picture.
void SHostWnd::AttachDisplay() {
    SApplication* app = SApplication::getSingletonPtr();
    if (!app || !app->UsesX11() || !IsWindow()) return;
    win::XWindowSpec spec;
    spec.className = app->GetAppName();
    spec.translucent = translucent_;
    spec.appWindow = appWnd_;
    spec.resizable = resizable_;
    spec.minWidth = minSize_.cx;
    spec.minHeight = minSize_.cy;
    if (!win::AttachXWindow(hwnd_, spec)) return;
    display_ = std::make_unique<SHostDisplay>(this);
    // The redraw requests made while the layout loaded were dropped for want of a display, so the
    // whole client area is asked for once now.
    OnRedraw(CRect(CPoint(0, 0), GetClientSize()));
}

bool SHostWnd::IsWindow() const { return hwnd_ && win::IsWindow(hwnd_); }

bool SHostWnd::DestroyWindow() { return IsWindow() && win::DestroyWindow(hwnd_); }

win::LRESULT SHostWnd::SendMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    return IsWindow() ? win::SendMessage(hwnd_, msg, wp, lp) : 0;
}

bool SHostWnd::PostMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    return IsWindow() && win::PostMessage(hwnd_, msg, wp, lp);
}

bool SHostWnd::ShowWindow(int cmd) {
    if (!IsWindow()) return false;
    return win::ShowWindow(hwnd_, cmd) != 0;
}

bool SHostWnd::MoveWindow(int x, int y, int cx, int cy) {
    if (!IsWindow()) return false;
    const CSize size = CapWindowSize(CSize(cx, cy), layoutResId_);
    return win::MoveWindow(hwnd_, x, y, size.cx, size.cy, 1);
}

bool SHostWnd::SetWindowPos(win::HWND insertAfter, int x, int y, int cx, int cy, unsigned flags) {
    if (!IsWindow()) return false;
    // With SWP_NOSIZE the given size is not used, so capping it would at most log a pointless
    // warning.
    const CSize size = (flags & win::SWP_NOSIZE) ? CSize(cx, cy) : CapWindowSize(CSize(cx, cy), layoutResId_);
    return win::SetWindowPos(hwnd_, insertAfter, x, y, size.cx, size.cy, flags);
}

// Centres on the given window, else on the owner, else on the parent, else on the screen.
void SHostWnd::CenterWindow(win::HWND relativeTo) {
    if (!IsWindow()) return;
    if (!relativeTo || !win::IsWindow(relativeTo)) relativeTo = win::GetWindowOwner(hwnd_);
    if (!relativeTo) relativeTo = win::GetAncestorParent(hwnd_);
    CRect area(CPoint(0, 0), GetScreenSize());
    if (relativeTo && win::IsWindow(relativeTo)) {
        win::RECT r;
        win::GetWindowRect(relativeTo, &r);
        area = CRect(r.left, r.top, r.right, r.bottom);
    }
    CRect mine = GetNativeWindowRect();
    CPoint c = area.CenterPoint();
    // Over an area from 0 to 1000 a window 400 wide gets its left edge at 500 - 200 = 300.
    CPoint pos(c.x - mine.Width() / 2, c.y - mine.Height() / 2);
    // A child is positioned in its parent's client coordinates and may lie anywhere in it; other
    // windows keep screen coordinates and are pulled into the work area.
    if (win::GetWindowStyle(hwnd_) & win::WS_CHILD) {
        win::POINT p{pos.x, pos.y};
        win::ScreenToClient(win::GetAncestorParent(hwnd_), &p);
        pos = CPoint(p.x, p.y);
    } else {
        pos = InsideWorkArea(pos, mine.Size());
    }
    win::SetWindowPos(hwnd_, nullptr, pos.x, pos.y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

CPoint SHostWnd::InsideWorkArea(CPoint pos, CSize size) {
    win::RECT work{};
    // A missing or empty work area is replaced by the whole screen.
    if (!win::SystemParametersInfo(win::SPI_GETWORKAREA, 0, &work, 0) || work.right <= work.left ||
        work.bottom <= work.top) {
        const CSize screen = GetScreenSize();
        work = win::RECT{0, 0, screen.cx, screen.cy};
    }
    // Past the right or bottom edge first, then the left and top edges win.
    const int64_t x = std::max<int64_t>(work.left, std::min<int64_t>(pos.x, int64_t{work.right} - size.cx));
    // A window 1200 high in a work area from 0 to 1080, asked for at 50, first moves to -120 and
    // then back to 0: when it does not fit, its top stays visible. The 64-bit sums cannot overflow
    // for extreme positions.
    const int64_t y = std::max<int64_t>(work.top, std::min<int64_t>(pos.y, int64_t{work.bottom} - size.cy));
    return CPoint(SaturateInt(x), SaturateInt(y));
}

win::HWND SHostWnd::SetParent(win::HWND parent) { return IsWindow() ? win::SetParent(hwnd_, parent) : nullptr; }
win::HWND SHostWnd::GetParentHwnd() const { return IsWindow() ? win::GetAncestorParent(hwnd_) : nullptr; }
void SHostWnd::SetOwner(win::HWND owner) {
    if (IsWindow()) win::SetWindowOwner(hwnd_, owner);
}
win::HWND SHostWnd::GetOwner() const { return IsWindow() ? win::GetWindowOwner(hwnd_) : nullptr; }

CRect SHostWnd::GetNativeWindowRect() const {
    win::RECT r;
    if (!IsWindow() || !win::GetWindowRect(hwnd_, &r)) return {};
    return CRect(r.left, r.top, r.right, r.bottom);
}

// A client rectangle starts at 0,0, so its right and bottom edges are the size. Without a window
// the size is empty, which the painting code takes as nothing to draw.
CSize SHostWnd::GetClientSize() const {
    win::RECT r;
    if (!IsWindow() || !win::GetClientRect(hwnd_, &r)) return {};
    return CSize(r.right, r.bottom);
}

void SHostWnd::ClientToScreen(CPoint* pt) const {
    win::POINT p{pt->x, pt->y};
    if (IsWindow()) win::ClientToScreen(hwnd_, &p);
    *pt = CPoint(p.x, p.y);
}

void SHostWnd::ScreenToClient(CPoint* pt) const {
    win::POINT p{pt->x, pt->y};
    if (IsWindow()) win::ScreenToClient(hwnd_, &p);
    *pt = CPoint(p.x, p.y);
}

bool SHostWnd::IsZoomed() const { return IsWindow() && win::IsZoomed(hwnd_); }
bool SHostWnd::IsWindowVisible() const { return IsWindow() && win::IsWindowVisible(hwnd_); }

void SHostWnd::SetWindowTitle(const std::wstring& title) {
    if (IsWindow()) win::SetWindowText(hwnd_, title);
}

std::wstring SHostWnd::GetWindowTitle() const { return IsWindow() ? win::GetWindowText(hwnd_) : std::wstring(); }

CSize SHostWnd::GetScreenSize() {
    return CSize(win::GetSystemMetrics(win::SM_CXSCREEN), win::GetSystemMetrics(win::SM_CYSCREEN));
}

// The change happens in one step: the duration is ignored, and of the flags AW_HIDE alone decides
// between hiding and showing without activation.
bool SHostWnd::AnimateHostWindow(unsigned /*ms*/, unsigned flags) {
    if (!IsWindow()) return false;
    win::ShowWindow(hwnd_, (flags & AW_HIDE) ? win::SW_HIDE : win::SW_SHOWNA);
    return true;
}

// ---- Attributes ----

HRESULT SHostWnd::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    std::string name = ToLower(ToUtf8(wname));
    std::string value = ToUtf8(wvalue);
    // This size is remembered for Create and does not resize a window by itself. A value that does
    // not parse goes on to the base class.
    if (name == "size" || name == "minsize") {
        CSize sz;
        if (!ParseSizeValue(value, &sz)) return SWindow::SetAttribute(wname, wvalue, loading);
        (name == "size" ? layoutSize_ : minSize_) = CapWindowSize(sz, layoutResId_);
        return S_FALSE;
    }
    if (name == "title") {
        SApplication* app = SApplication::getSingletonPtr();
        std::wstring t = app ? app->tr(ToWide(value)) : ToWide(value);
        SetWindowTitle(t);
        return S_FALSE;
    }
    // The three switches share one path: the name picks the member, and an unparsable value leaves
    // that member as it was.
    bool* flag = name == "translucent" ? &translucent_
                 : name == "appwnd"    ? &appWnd_
                 : name == "resizable" ? &resizable_
                                       : nullptr;
    if (flag) {
        bool b = false;
        if (!ParseBool(value, &b)) return SWindow::SetAttribute(wname, wvalue, loading);
        *flag = b;
        return S_FALSE;
    }
    if (name == "wndtype") {
        wndType_ = value;
        return S_FALSE;
    }
    // These names are accepted without effect here, so they do not reach the base class, where the
    // host would be treated like an ordinary control.
    if (name == "width" || name == "height" || name == "margin" || name == "alpha" || name == "trctext" ||
        name == "smallicon" || name == "bigicon" || name == "sendwheel2hover" || name == "tooltip") {
        return S_FALSE;
    }
    return SWindow::SetAttribute(wname, wvalue, loading);
}

// Runs inside WM_CREATE. False makes that message answer -1, the usual sign that the window must
// not be created. An empty layout id is no error: the window just starts without controls.
bool SHostWnd::LoadLayout() {
    if (layoutResId_.empty()) return true;
    SApplication* app = SApplication::getSingletonPtr();
    pugi::xml_document doc;
    if (!app || !app->LoadXmlDocment(&doc, layoutResId_)) {
        Log(LogLevel::Error, kLayoutMissing + layoutResId_);
        return false;
    }
    pugi::xml_node top = doc.document_element();
    // A layout may keep the window's attributes on the top element and the controls under a "root"
    // child; without that child the top element serves as both.
    pugi::xml_node body = top.child("root") ? top.child("root") : top;
    // A window whose render target alone would exceed the area limit is not made.
    for (pugi::xml_node node : {top, body}) {
        CSize sz;
        if (!ParseSizeValue(node.attribute("size").value(), &sz)) continue;
        // The sides are limited first and multiplied in 64 bits, so huge numbers cannot wrap into
        // a small area. A size that is too long on one side but fits the area after this limit
        // passes, and SetAttribute caps it later.
        const int64_t area = int64_t{std::min(sz.cx, kMaxPixelSide)} * std::min(sz.cy, kMaxPixelSide);
        if (area <= kMaxPixelArea) continue;
        Log(LogLevel::Error, base::StrFormat(kLayoutTooLarge, sz.cx, sz.cy, static_cast<long long>(kMaxPixelArea),
                                             layoutResId_.c_str()));
        Log(LogLevel::Error, kLayoutMissing + layoutResId_);
        return false;
    }
    // The attributes come before the children, and those of the body after those of the top
    // element, so the body wins where both set the same name. OnInitFinished comes last, when the
    // whole tree exists.
    for (pugi::xml_attribute a : top.attributes()) SetAttribute(ToWide(a.name()), ToWide(a.value()), true);
    if (body != top) {
        for (pugi::xml_attribute a : body.attributes()) SetAttribute(ToWide(a.name()), ToWide(a.value()), true);
    }
    // A layout nested too deep fails whole (the error line names it); the window is not made.
    if (!CreateChildrenFromXml(body)) {
        Log(LogLevel::Error, kLayoutMissing + layoutResId_);
        return false;
    }
    OnInitFinished(body);
    return true;
}

// ---- Window procedure ----

win::LRESULT SHostWnd::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    // Finds the host behind a native window. WM_CREATE brings the pointer along and stores it with
    // the window; later messages read it back from there. A message that arrives before that, or
    // after WM_NCDESTROY, finds no host and answers 0.
    SHostWnd* self = nullptr;
    if (msg == win::WM_CREATE) {
        auto* args = reinterpret_cast<CreateArgs*>(lp);
        self = args->self;
        self->hwnd_ = hwnd;
        AddHost(self);
        win::SetWindowLongPtr(hwnd, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(self));
        // The visible bit is held back so that Create can show the window when it is ready.
        win::SetWindowStyle(hwnd, args->style & ~win::WS_VISIBLE);
        win::SetWindowExStyle(hwnd, args->exStyle);
        if (args->parent) {
            if (args->style & win::WS_CHILD) {
                win::SetParent(hwnd, args->parent);
            } else {
                win::SetWindowOwner(hwnd, args->parent);
            }
        }
    } else {
        self = reinterpret_cast<SHostWnd*>(win::GetWindowLongPtr(hwnd, win::GWLP_USERDATA));
    }
    if (!self) return 0;
    // Counts the messages being handled inside one another. A click handler that closes the window
    // runs the destroy messages at depth 2 and returns to depth 1; deleted controls and the final
    // message wait until the click itself is done, so code still on the stack keeps its objects.
    self->depth_++;
    win::LRESULT result = self->HandleMessage(msg, wp, lp);
    if (msg == win::WM_NCDESTROY) {
        win::SetWindowLongPtr(hwnd, win::GWLP_USERDATA, 0);
        self->finalPending_ = true;
    }
    // Just the outermost message cleans up. The members are reset before OnFinalMessage because
    // that call may delete the host; after it nothing but local variables may be used.
    if (--self->depth_ == 0) {
        self->FlushDeleted();
        if (self->finalPending_) {
            self->finalPending_ = false;
            self->hwnd_ = nullptr;
            ForgetHost(self);
            self->OnFinalMessage(hwnd);  // may delete the host
        }
    }
    return result;
}

win::LRESULT SHostWnd::HandleMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    // Each message that shows the window puts the host in line for its first frame; the drawing
    // itself happens later, in DrawFirstFrames.
    if (msg == win::WM_SHOWWINDOW && wp != 0) AwaitFirstFrame();
    // The screen is served first: a derived host that takes these messages itself still shows what it drew.
    if (msg == win::WM_PAINT && display_) OnNativePaint();
    // The published rectangles are in screen coordinates, so moving the window changes them even
    // though nothing is painted again.
    if (msg == win::WM_MOVE && display_) display_->PublishControls();
    win::LRESULT result = 0;
    if (ProcessWindowMessage(hwnd_, msg, wp, lp, result)) return result;
    return 0;
}

bool SHostWnd::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT& result) {
    result = 0;
    switch (msg) {
        case win::WM_CREATE:
            result = LoadLayout() ? 0 : -1;
            return true;
        case win::WM_DESTROY:
            OnDestroy();
            return true;
        case win::WM_NCDESTROY:
            return true;
        case win::WM_CLOSE:
            OnClose();
            return true;
        case win::WM_SIZE:
            // The coordinate macros read signed 16-bit values: a width of 40000 would arrive as
            // -25536, and the mask turns it back into 40000.
            OnNativeSize(CSize(win::GET_X_LPARAM(lp) & 0xFFFF, win::GET_Y_LPARAM(lp) & 0xFFFF));
            return true;
        case win::WM_TIMER:
            OnNativeTimer(wp);
            return true;
        case win::WM_INITDIALOG:
            result = OnInitDialog(reinterpret_cast<win::HWND>(wp), lp) ? 1 : 0;
            return true;
        case win::WM_MOUSEMOVE:
        case win::WM_LBUTTONDOWN:
        case win::WM_LBUTTONUP:
        case win::WM_LBUTTONDBLCLK:
        case win::WM_RBUTTONDOWN:
        case win::WM_RBUTTONUP:
        case win::WM_MOUSEWHEEL:
            NoteMouseMessage(msg, wp);
            RouteMouse(msg, wp, lp);
            // The routed message may have destroyed the window, and OnDestroy drops the display,
            // so both are looked at again. The host object itself is kept until the outermost
            // message ends.
            if (display_ && IsWindow()) display_->ShowCursor(cursor_);
            return true;
        case win::WM_MOUSELEAVE:
            UpdateHover(nullptr, 0, 0);
            return true;
        case win::WM_KEYDOWN:
        case win::WM_KEYUP:
        case win::WM_CHAR:
        case win::WM_SYSKEYDOWN:
        case win::WM_SYSKEYUP:
            RouteKey(msg, wp, lp);
            return true;
        case win::WM_SYSCOMMAND: {
            const int cmd = win::ShowCommandOfSysCommand(wp);
            // A negative answer means the command is not one that shows, minimizes or restores a
            // window; it is left unhandled.
            if (cmd < 0) return false;
            win::ShowWindow(hwnd_, cmd);
            return true;
        }
        case win::WM_CAPTURECHANGED:
            // The parameter names the window that gains the capture. When that is another one, the
            // control that held the capture here loses it too.
            if (capture_ && reinterpret_cast<win::HWND>(lp) != hwnd_) OnReleaseSwndCapture();
            return true;
        case win::WM_COMMAND:
        case win::WM_NOTIFY:
            if (!reflectNotify_) return false;
            // Offered to the direct children in order until one reports it handled; deeper
            // controls are not asked by this loop.
            for (size_t i = 0; i < GetChildrenCount(); ++i) {
                bool handled = false;
                result = GetChild(i)->SSendMessage(msg, wp, lp, &handled);
                if (handled) return true;
            }
            return false;
        default:
            return false;
    }
}

bool SHostWnd::OnInitDialog(win::HWND, win::LPARAM) { return false; }

void SHostWnd::OnClose() { DestroyWindow(); }

// The display and timers go before the control tree, so requests made by dying controls no longer
// reach the screen and no tick can reach a half-destroyed tree. A control that leaves the timeline
// after this point finds the list empty and gets false back, which is harmless.
void SHostWnd::OnDestroy() {
    StopAwaitingFirstFrame();
    display_.reset();
    for (win::UINT_PTR t : timers_) win::KillTimer(hwnd_, t);
    timers_.clear();
    for (win::UINT_PTR t : windowTimers_) win::KillTimer(hwnd_, t);
    windowTimers_.clear();
    timeline_.clear();
    if (win::GetCapture() == hwnd_) win::ReleaseCapture();
    // The tree goes first, each control's destroy event firing before its children's.
    while (GetChildrenCount() > 0) DestroyChild(GetChild(GetChildrenCount() - 1));
    // Cleared last, because destroy handlers that ran above may still have changed focus, capture
    // or hover.
    focus_ = capture_ = hover_ = 0;
}

void SHostWnd::OnFinalMessage(win::HWND) {}

// The list is moved out before its controls are destroyed, so a destructor that reaches the host
// cannot change the vector being cleared. The loop repeats for controls that were added meanwhile.
void SHostWnd::FlushDeleted() {
    while (!deleted_.empty()) {
        std::vector<std::unique_ptr<SWindow>> batch = std::move(deleted_);
        deleted_.clear();
        batch.clear();
    }
}

// Takes over a control that was removed from the tree while one of its own methods may still be
// running. Inside a message it is kept until the outermost one ends; outside any message it is
// destroyed at once.
void SHostWnd::DeleteLater(std::unique_ptr<SWindow> wnd) {
    if (depth_ == 0) return;  // `wnd` is deleted on return
    deleted_.push_back(std::move(wnd));
}

// ---- Layout and painting ----

void SHostWnd::OnNativeSize(CSize size) {
    // The host takes its new rectangle first, since the children are placed inside it; the redraw
    // follows when all positions are final.
    OnRelayout(CRect(CPoint(0, 0), size));
    UpdateChildrenPosition();
    OnRedraw(CRect(CPoint(0, 0), size));
}

void SHostWnd::RequestRelayout() { UpdateChildrenPosition(); }

void SHostWnd::OnRedraw(const CRect& rc) {
    // Requests are counted even when there is no display to pass them to.
    invalidateCount_++;
    if (!display_ || !IsWindow()) return;
    const win::RECT r{rc.left, rc.top, rc.right, rc.bottom};
    win::InvalidateRect(hwnd_, &r);
}

void SHostWnd::OnNativePaint() {
    win::PAINTSTRUCT paint;
    if (!win::BeginPaint(hwnd_, &paint)) return;
    const win::RECT& r = paint.rcPaint;
    display_->Paint(CRect(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                          static_cast<int>(r.bottom)));
    win::EndPaint(hwnd_, &paint);
    // Published after the frame was copied to the window, so a test that reads the new lines also
    // finds them drawn.
    display_->PublishControls();
}

// Draws the whole tree into a fresh target, independent of display_ and its kept picture, so it
// works without a screen. Answers null without a render factory, with an empty client area or when
// no target can be made.
std::shared_ptr<IBitmap> SHostWnd::Render() {
    SApplication* app = SApplication::getSingletonPtr();
    IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
    CSize size = GetClientSize();
    if (!factory) {
        Log(LogLevel::Error, kNoRenderFactory + layoutResId_);
        return nullptr;
    }
    if (size.cx <= 0 || size.cy <= 0) return nullptr;
    std::unique_ptr<IRenderTarget> rt = factory->CreateRenderTarget(size.cx, size.cy);
    if (!rt) return nullptr;
    rt->SelectFont(app->GetDefaultFont());
    PaintTree(rt.get());
    return rt->Snapshot();
}

bool SHostWnd::RenderToPng(const std::string& path) {
    std::shared_ptr<IBitmap> bmp = Render();
    return bmp && bmp->SaveToPng(path);
}

// ---- First frame ----

// The hosts of this thread shown and not drawn yet, in the order they were shown, linked through the hosts. It has no
// destructor: windows destroyed while the thread ends (after other thread-local objects are gone) still leave it.
struct SHostWnd::AwaitList {
    SHostWnd* first = nullptr;
    SHostWnd* last = nullptr;
};

SHostWnd::AwaitList& SHostWnd::Awaiting() {
    // Turns the rule above into a compile error: a member with a destructor would make the list
    // vanish at thread end while hosts still unlink themselves from it.
    static_assert(std::is_trivially_destructible_v<AwaitList>);
    thread_local AwaitList hosts;
    return hosts;
}

void SHostWnd::AwaitFirstFrame() {
    // A host stands in the list at most once, and not again after its first frame was drawn,
    // however often it is hidden and shown.
    if (firstFrameDrawn_ || awaitingFirstFrame_) return;
    awaitingFirstFrame_ = true;
    AwaitList& hosts = Awaiting();
    // Appends at the end. In an empty list the host becomes first and last at once; otherwise the
    // old last host is linked to it.
    awaitPrev_ = hosts.last;
    awaitNext_ = nullptr;
    (hosts.last ? hosts.last->awaitNext_ : hosts.first) = this;
    hosts.last = this;
}

void SHostWnd::StopAwaitingFirstFrame() {
    if (!awaitingFirstFrame_) return;
    awaitingFirstFrame_ = false;
    // Takes the host out without a search. When B leaves A, B, C, then A points forward to C and C
    // back to A; where a neighbour is missing, the list's own end pointer is changed instead.
    AwaitList& hosts = Awaiting();
    (awaitPrev_ ? awaitPrev_->awaitNext_ : hosts.first) = awaitNext_;
    (awaitNext_ ? awaitNext_->awaitPrev_ : hosts.last) = awaitPrev_;
    awaitPrev_ = nullptr;
    awaitNext_ = nullptr;
}

bool SHostWnd::FirstFramesAwaited() { return Awaiting().first != nullptr; }

// Answers how many hosts really produced a frame; hidden ones and failed drawings are not counted.
int SHostWnd::DrawFirstFrames() {
    int drawn = 0;
    // One host at a time: drawing one may show, hide or destroy another.
    AwaitList& hosts = Awaiting();
    while (hosts.first != nullptr) {
        SHostWnd* host = hosts.first;
        // Leaving the list before drawing makes the loop advance whatever the drawing does. A host
        // that is hidden by now is skipped and joins again when it is next shown.
        host->StopAwaitingFirstFrame();
        if (!host->IsWindowVisible()) continue;
        host->DrawFirstFrame();
        if (host->firstFrameDrawn_) drawn++;
    }
    return drawn;
}

void SHostWnd::DrawFirstFrame() {
    // A failed drawing leaves firstFrameDrawn_ false, so the next time the window is shown the
    // host gets another try.
    if (!Render()) return;
    firstFrameDrawn_ = true;
    const CSize size = GetClientSize();
    Log(LogLevel::Info, kFirstFrameLine + (layoutResId_.empty() ? std::string(kBlankLayout) : layoutResId_) + " " +
                            std::to_string(size.cx) + "x" + std::to_string(size.cy));
}

// ---- Events ----

bool SHostWnd::OnFireEvent(EventArgs& evt) { return _HandleEvent(&evt); }

bool SHostWnd::_HandleEvent(EventArgs*) { return false; }

// ---- Focus, capture, hover ----

void SHostWnd::OnSetSwndFocus(SWND swnd) {
    if (swnd == focus_) return;
    SWND old = focus_;
    // The new focus is stored before either control is told, so a handler that asks sees the new
    // state. The second control is looked up just before its message, as the first handler may
    // have destroyed it.
    focus_ = swnd;
    if (SWindow* o = SWindow::FromSwnd(old)) o->SSendMessage(win::WM_KILLFOCUS, swnd);
    if (SWindow* n = SWindow::FromSwnd(swnd)) n->SSendMessage(win::WM_SETFOCUS, old);
}

// Answers the handle of the control that held the capture before. The native capture is taken as
// well, so that mouse messages keep coming when the pointer leaves the window.
SWND SHostWnd::OnSetSwndCapture(SWND swnd) {
    SWND old = capture_;
    capture_ = swnd;
    if (IsWindow() && win::GetCapture() != hwnd_) win::SetCapture(hwnd_);
    return old;
}

bool SHostWnd::OnReleaseSwndCapture() {
    if (!capture_) return false;
    // Cleared before the native release, because that release sends WM_CAPTURECHANGED back to this
    // host, which would otherwise enter here a second time.
    capture_ = 0;
    if (IsWindow() && win::GetCapture() == hwnd_) win::ReleaseCapture();
    return true;
}

// Handles are compared instead of pointers, so a control destroyed since the last move is simply
// not found and gets no leave message. A null target means that no control is hovered.
void SHostWnd::UpdateHover(SWindow* target, win::WPARAM wp, win::LPARAM lp) {
    SWND now = target ? target->GetSwnd() : 0;
    if (now == hover_) return;
    SWND old = hover_;
    hover_ = now;
    if (SWindow* o = SWindow::FromSwnd(old)) o->SSendMessage(win::WM_MOUSELEAVE);
    if (SWindow* n = SWindow::FromSwnd(now)) n->SSendMessage(win::WM_MOUSEHOVER, wp, lp);
}

void SHostWnd::RouteMouse(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    CPoint pt(win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp));
    // A control with the capture gets the mouse wherever the pointer is. Without capture the
    // control under the point is taken, and when neither lookup finds one the host itself stands
    // in.
    SWindow* target = capture_ ? SWindow::FromSwnd(capture_) : SwndFromPoint(pt);
    if (!target) target = this;
    // During a capture the hover state is frozen. The host's own area counts as no hover.
    if (msg == win::WM_MOUSEMOVE && !capture_) UpdateHover(target == this ? nullptr : target, wp, lp);
    // As with a native window, the cursor is asked for before the message, and not while a control has the capture.
    if (!capture_ && msg != win::WM_MOUSEWHEEL) QueryCursor(target, pt);
    // The focus moves before the button message is sent, so the control already has it while
    // handling the click. Clearing keyboardFocus_ records that the mouse brought it.
    if ((msg == win::WM_LBUTTONDOWN || msg == win::WM_RBUTTONDOWN) && target != this && target->IsFocusable()) {
        target->SetFocus();
        keyboardFocus_ = false;
    }
    SWND keep = target->GetSwnd();
    if (target == this) {
        // The root itself: base behaviour without capture games.
        if (msg == win::WM_MOUSEWHEEL) target->SSendMessage(msg, wp, lp);
        return;
    }
    if (msg == win::WM_MOUSEWHEEL) {
        // The wheel goes up the tree until a control takes it (a list scrolls for the text in its row).
        for (SWindow* w = target; w && w != this;) {
            // The parent is noted before the message, because the handler may remove this control
            // from the tree. The walk goes on only while the parent's handle still leads to a
            // control.
            SWindow* parent = w->GetParent();
            SWND parentSwnd = parent ? parent->GetSwnd() : 0;
            if (w->SSendMessage(msg, wp, lp) != 0) break;
            w = SWindow::FromSwnd(parentSwnd) ? parent : nullptr;
        }
        return;
    }
    // Remembered so that a change made by the handler can be told from the cursor that QueryCursor
    // chose.
    win::HCURSOR before = win::GetCursor();
    if (SWindow::FromSwnd(keep)) target->SSendMessage(msg, wp, lp);
    // A control that set a cursor while it handled the message keeps it.
    if (win::GetCursor() != before) cursor_ = win::GetCursor();
}

// Starts from the arrow, then asks from the innermost control outwards until one sets a cursor. A
// label that sets none thus takes its parent's, and a plain area gets the arrow. The walk ends
// early when a control disappears while being asked.
void SHostWnd::QueryCursor(SWindow* target, CPoint pt) {
    win::HCURSOR arrow = win::LoadCursor(nullptr, win::IDC_ARROW);
    win::SetCursor(arrow);
    for (SWindow* w = target; w && w != this; w = w->GetParent()) {
        SWND keep = w->GetSwnd();
        if (w->OnSetCursor(pt)) break;
        if (!SWindow::FromSwnd(keep)) break;
    }
    cursor_ = win::GetCursor();
}

void SHostWnd::RouteKey(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    bool down = msg == win::WM_KEYDOWN || msg == win::WM_SYSKEYDOWN;
    bool up = msg == win::WM_KEYUP || msg == win::WM_SYSKEYUP;
    // The modifier state is followed from the key messages before anything is routed, so Shift+Tab
    // is recognised by the time Tab arrives.
    if ((down || up) && wp == VK_SHIFT) shiftDown_ = down;
    if ((down || up) && wp == VK_CONTROL) controlDown_ = down;
    NoteKeyMessage(msg, wp);
    SWindow* target = SWindow::FromSwnd(focus_);
    bool tabKey = (down && wp == VK_TAB) || (msg == win::WM_CHAR && wp == L'\t');
    // One press of Tab arrives as a key and as a character. Both are swallowed, but the focus
    // moves on the key alone; otherwise the newly focused control would receive a tab character. A
    // control that wants tabs gets them, and with Ctrl held the key goes to the focused control
    // too.
    if (tabKey && !controlDown_ && !(target && target->WantsTab())) {
        if (down) FocusNextControl(!shiftDown_);
        return;
    }
    if (!target) return;
    // Controls see the system variants as ordinary key messages and need no extra cases for them.
    target->SSendMessage(msg == win::WM_SYSKEYDOWN ? win::WM_KEYDOWN
                         : msg == win::WM_SYSKEYUP ? win::WM_KEYUP
                                                   : msg,
                         wp, lp);
}

// ---- Keyboard navigation ----

namespace {

// Goes through the tree parents first, so the tab order is the order of the layout. A container
// that cannot take the focus is left out itself but its children are still collected.
void CollectTabStops(SWindow* wnd, std::vector<SWindow*>* out) {
    for (size_t i = 0; i < wnd->GetChildrenCount(); ++i) {
        SWindow* c = wnd->GetChild(i);
        if (!c->IsVisible() || c->IsDisabled()) continue;  // a hidden or disabled parent hides its children too
        if (c->IsFocusable()) out->push_back(c);
        CollectTabStops(c, out);
    }
}

}  // namespace

std::vector<SWindow*> SHostWnd::GetTabOrder() {
    std::vector<SWindow*> order;
    CollectTabStops(this, &order);
    return order;
}

SWindow* SHostWnd::FocusNextControl(bool forward) {
    std::vector<SWindow*> order = GetTabOrder();
    if (order.empty()) return nullptr;
    size_t n = order.size();
    auto it = std::find(order.begin(), order.end(), SWindow::FromSwnd(focus_));
    size_t next = 0;
    // With no focus, or with the focus on a control that is now hidden or disabled, the walk
    // starts at the near end: the first control going forward, the last going back.
    if (it == order.end()) {
        next = forward ? 0 : n - 1;
    } else {
        size_t at = static_cast<size_t>(it - order.begin());
        // Wraps at both ends. With 3 controls, going back from 0 gives (0 + 3 - 1) % 3 = 2; adding
        // n first keeps the unsigned value from dropping below zero.
        next = forward ? (at + 1) % n : (at + n - 1) % n;
    }
    SWindow* target = order[next];
    SWND keep = target->GetSwnd();
    target->SetFocus();
    keyboardFocus_ = true;
    // Focus handlers may destroy the control, so it is looked up again by its handle; the answer
    // is null when it is gone.
    return SWindow::FromSwnd(keep);
}

// ---- Timers and timeline ----

bool SHostWnd::SetWindowTimer(win::UINT_PTR id, unsigned elapseMs) {
    // Refuses the timeline's id and ids with the control tag, since OnNativeTimer could not tell
    // such a timer from the toolkit's own.
    if (!IsWindow() || id == kTimelineTimer || (id & kControlTimerTag)) return false;
    if (!win::SetTimer(hwnd_, id, elapseMs, nullptr)) return false;
    windowTimers_.insert(id);
    return true;
}

// An id that was not set through SetWindowTimer is ignored, so this cannot stop a control's timer
// or the timeline.
void SHostWnd::KillWindowTimer(win::UINT_PTR id) {
    if (windowTimers_.erase(id) && IsWindow()) win::KillTimer(hwnd_, id);
}

// Setting the same control and id again restarts the one timer with the new period; the set keeps
// a single key for it.
bool SHostWnd::SetSwndTimer(SWND swnd, char id, unsigned elapseMs) {
    if (!IsWindow()) return false;
    win::UINT_PTR key = TimerKey(swnd, id);
    if (!win::SetTimer(hwnd_, key, elapseMs, nullptr)) return false;
    timers_.insert(key);
    return true;
}

void SHostWnd::KillSwndTimer(SWND swnd, char id) {
    win::UINT_PTR key = TimerKey(swnd, id);
    if (timers_.erase(key) && IsWindow()) win::KillTimer(hwnd_, key);
}

void SHostWnd::KillSwndTimers(SWND swnd) {
    for (auto it = timers_.begin(); it != timers_.end();) {
        // The timeline's id has no handle in it and would read as handle 0, so it is excluded by
        // name.
        if (*it != kTimelineTimer && SwndOfTimer(*it) == swnd) {
            if (IsWindow()) win::KillTimer(hwnd_, *it);
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
}

bool SHostWnd::RegisterTimelineHandler(ITimelineHandler* handler) {
    // Null and a handler that is already listed are refused with false, so one handler gets at
    // most one call per tick.
    if (!handler || std::find(timeline_.begin(), timeline_.end(), handler) != timeline_.end()) return false;
    timeline_.push_back(handler);
    // All handlers share one native timer, started with the first of them and stopped when the
    // last one leaves.
    if (timeline_.size() == 1 && IsWindow()) {
        win::SetTimer(hwnd_, kTimelineTimer, kTimelinePeriodMs, nullptr);
        timers_.insert(kTimelineTimer);
    }
    return true;
}

bool SHostWnd::UnregisterTimelineHandler(ITimelineHandler* handler) {
    auto it = std::find(timeline_.begin(), timeline_.end(), handler);
    if (it == timeline_.end()) return false;
    timeline_.erase(it);
    if (timeline_.empty() && timers_.erase(kTimelineTimer) && IsWindow()) win::KillTimer(hwnd_, kTimelineTimer);
    return true;
}

void SHostWnd::OnNativeTimer(win::UINT_PTR id) {
    if (id == kTimelineTimer) {
        // Works on a copy because handlers may change the list during the step. One that is added
        // now gets its first call at the next tick.
        std::vector<ITimelineHandler*> handlers = timeline_;
        for (ITimelineHandler* h : handlers) {
            // A handler may unregister others while the step runs.
            if (std::find(timeline_.begin(), timeline_.end(), h) != timeline_.end()) h->OnNextFrame();
        }
        return;
    }
    if (windowTimers_.count(id)) return OnWindowTimer(id);
    // A timer message may still be waiting in the queue when its timer is killed; a key that is no
    // longer listed is dropped here.
    if (!timers_.count(id)) return;
    SWND swnd = SwndOfTimer(id);
    // Reverses TimerKey: 0x1000000000502 goes to the control with handle 5 as timer 2. A control
    // that no longer exists is not found, and the tick is lost without harm.
    if (SWindow* w = SWindow::FromSwnd(swnd)) w->SSendMessage(win::WM_TIMER, id & 0xFF);
}

namespace test {

// Gives a copy made under the lock, so the caller can create or destroy hosts while going through
// it without blocking on the mutex.
std::vector<SHostWnd*> Hosts() {
    HostLists& lists = Lists();
    std::lock_guard<std::mutex> lock(lists.mutex);
    auto it = lists.byThread.find(std::this_thread::get_id());
    return it == lists.byThread.end() ? std::vector<SHostWnd*>{} : it->second;
}

}  // namespace test

}  // namespace toolkit
