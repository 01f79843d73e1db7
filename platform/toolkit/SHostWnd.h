// A host window: a native platform/win window whose client area holds a tree of controls built from an XML layout.
// It routes mouse and key messages to controls, runs control timers and the timeline, keeps focus, capture, hover
// and cursor, paints the tree into a render target, and runs the destroy and final-message steps. When the
// application uses X11 (SApplication::UsesX11), a top-level host, or a child of one, also has an X window: what
// controls invalidate is painted on WM_PAINT and copied to it, and its cursor follows the host's (SHostDisplay).
// UI thread only: the thread that creates the native window owns the host.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "toolkit/SWindow.h"
#include "win/Cursor.h"
#include "win/WindowState.h"

namespace toolkit {

class IBitmap;
class SHostDisplay;
template <class T>
class TAutoEventMapReg;

// The system cursors a host shows, kept as the host's current cursor.
enum class SysCursor { Arrow, Hand, IBeam, SizeWE, SizeNS, SizeAll, SizeNWSE, SizeNESW, UpArrow, Wait, Cross, No };
// Cursor names as layouts and controls give them ("arrow", "hand", "ibeam", "sizewe", "sizens", "sizeall",
// "sizenwse", "sizenesw", "uparrow", "wait", "cross", "no"); unknown names give the arrow.
SysCursor CursorFromName(const std::string& name);
// The system cursor of a handle (win::LoadCursor); the arrow for null or unknown handles.
SysCursor CursorFromHandle(win::HCURSOR cursor);
win::HCURSOR CursorHandle(SysCursor cursor);

class SHostWnd : public SWindow, public ISwndContainer {
    TK_CLASS_NAME(SHostWnd, SWindow, "hostwnd")
public:
    // `layoutResId` is a resource id such as "layout:msg_box"; empty gives a blank window.
    explicit SHostWnd(const std::string& layoutResId = "");
    ~SHostWnd() override;

    // Creates the native window and builds the layout into it (on WM_CREATE). A size of 0 takes the layout's
    // "size". Answers null when the layout cannot be loaded (the window is then gone again).
    win::HWND Create(win::HWND parent, win::DWORD style, win::DWORD exStyle, int x, int y, int cx, int cy);
    win::HWND Create(win::HWND parent = nullptr, int x = 0, int y = 0, int cx = 0, int cy = 0);
    win::HWND GetHwnd() const { return hwnd_; }
    bool IsWindow() const;
    // Destroys the native window (and with it the control tree).
    bool DestroyWindow();

    // ---- Native window operations ----
    win::LRESULT SendMessage(win::UINT msg, win::WPARAM wp = 0, win::LPARAM lp = 0);
    bool PostMessage(win::UINT msg, win::WPARAM wp = 0, win::LPARAM lp = 0);
    bool ShowWindow(int cmd);
    bool MoveWindow(int x, int y, int cx, int cy);
    bool SetWindowPos(win::HWND insertAfter, int x, int y, int cx, int cy, unsigned flags);
    // Centres on `relativeTo`, else on the owner or parent, else on the screen; a top-level window then moves the
    // least needed to lie inside the work area (InsideWorkArea).
    void CenterWindow(win::HWND relativeTo = nullptr);
    // Where a top-level window of `size` wanted at `pos` (screen coordinates) goes: moved the least needed to lie
    // inside the work area (the display's SPI_GETWORKAREA, else the screen); larger than the work area, its top-left
    // corner at the work area's, so its title bar stays reachable.
    static CPoint InsideWorkArea(CPoint pos, CSize size);
    win::HWND SetParent(win::HWND parent);
    win::HWND GetParentHwnd() const;
    void SetOwner(win::HWND owner);
    win::HWND GetOwner() const;
    CRect GetNativeWindowRect() const;  // screen coordinates
    CSize GetClientSize() const;
    void ClientToScreen(CPoint* pt) const;
    void ScreenToClient(CPoint* pt) const;
    bool IsZoomed() const;
    bool IsWindowVisible() const;
    void SetWindowTitle(const std::wstring& title);
    std::wstring GetWindowTitle() const;
    // Screen size from the display information.
    static CSize GetScreenSize();
    // Animates showing or hiding: the end state is reached at once (no screen here). Flags: AW_HIDE, AW_CENTER.
    bool AnimateHostWindow(unsigned ms, unsigned flags);
    // The host's current cursor: on each mouse message the control under the mouse and then its parents are asked
    // (SWindow::OnSetCursor) until one sets a cursor (win::SetCursor), else the arrow shows; a control may also set
    // one while it handles the message. Set explicitly, it lasts until the next mouse message.
    SysCursor GetCurrentCursor() const { return CursorFromHandle(cursor_); }
    win::HCURSOR GetCurrentCursorHandle() const { return cursor_; }
    void SetCurrentCursor(SysCursor cursor) { cursor_ = CursorHandle(cursor); }
    void SetCurrentCursor(win::HCURSOR cursor) { cursor_ = cursor; }
    // Input-method detach: there is no input method here; the calls are recorded.
    void DetachImm() { immDetaches_++; }
    int ImmDetachCount() const { return immDetaches_; }
    // Sends WM_COMMAND and WM_NOTIFY that reach the host back to the controls (for blank real-window hosts).
    void SetReflectNotify(bool reflect) { reflectNotify_ = reflect; }
    bool IsReflectNotify() const { return reflectNotify_; }

    // Window attributes of the layout ("minsize": the smallest size of a resizable window on a screen).
    CSize GetLayoutSize() const { return layoutSize_; }
    CSize GetMinSize() const { return minSize_; }
    bool IsTranslucent() const { return translucent_; }
    bool IsAppWnd() const { return appWnd_; }
    bool IsResizable() const { return resizable_; }
    const std::string& GetWndType() const { return wndType_; }
    const std::string& GetLayoutResId() const { return layoutResId_; }

    // ---- Painting ----
    // Paints the whole tree into a new picture of the client size.
    std::shared_ptr<IBitmap> Render();
    bool RenderToPng(const std::string& path);
    // Number of repaint requests since creation (controls' Invalidate).
    int InvalidateCount() const { return invalidateCount_; }
    // Whether the host is on the X display (it has an X window).
    bool IsOnDisplay() const { return display_ != nullptr; }

    // ---- First frame ----
    // A host shown for the first time is drawn once when its thread's message loop next finds the queue empty, as a
    // shown window gets its first paint. No screen shows the picture; one line goes to the toolkit log: this text,
    // then the layout id ("blank" without one) and the size, "first frame drawn: layout:dlg_login 420x560". A host
    // hidden again before that waits for its next show.
    static constexpr char kFirstFrameLine[] = "first frame drawn: ";
    // Whether a host of the calling thread waits for its first frame.
    static bool FirstFramesAwaited();
    // Draws the first frame of every host of the calling thread that waits for it; answers how many were drawn.
    static int DrawFirstFrames();
    bool IsFirstFrameDrawn() const { return firstFrameDrawn_; }

    // ---- Window timers ----
    // A timer of the native window itself (SetTimer on the host's handle, run on the clock layer): every `elapseMs`
    // the host gets WM_TIMER with wParam `id`, which reaches OnWindowTimer unless the host's message map takes it.
    // Setting a running id again restarts it; the ids never meet the controls' timers; destruction ends them.
    bool SetWindowTimer(win::UINT_PTR id, unsigned elapseMs);
    void KillWindowTimer(win::UINT_PTR id);
    bool HasWindowTimer(win::UINT_PTR id) const { return windowTimers_.count(id) != 0; }

    // ---- Control timers (used by SWindow) ----
    bool SetSwndTimer(SWND swnd, char id, unsigned elapseMs);
    void KillSwndTimer(SWND swnd, char id);
    void KillSwndTimers(SWND swnd);
    size_t TimelineHandlerCount() const { return timeline_.size(); }

    // ---- ISwndContainer ----
    bool OnFireEvent(EventArgs& evt) override;
    SHostWnd* GetHostWnd() override { return this; }
    void OnRedraw(const CRect& rc) override;
    SWND GetFocus() const override { return focus_; }
    void OnSetSwndFocus(SWND swnd) override;
    SWND GetCapture() const override { return capture_; }
    SWND OnSetSwndCapture(SWND swnd) override;
    bool OnReleaseSwndCapture() override;
    bool RegisterTimelineHandler(ITimelineHandler* handler) override;
    bool UnregisterTimelineHandler(ITimelineHandler* handler) override;
    void RequestRelayout() override;
    void DeleteLater(std::unique_ptr<SWindow> wnd) override;

    SHostWnd* GetHostWnd() const { return const_cast<SHostWnd*>(this); }

    // ---- Keyboard navigation ----
    // Tab moves the focus to the next control in tab order (the tree's order: visible, enabled, focusable controls,
    // list rows included), Shift+Tab to the previous one, wrapping around; a focused control that wants the Tab
    // key (WantsTab) gets it instead. Answers the newly focused control, or null when there is none.
    SWindow* FocusNextControl(bool forward = true);
    // The controls Tab visits, in order.
    std::vector<SWindow*> GetTabOrder();
    // Whether the focus was last moved by the keyboard (focus cues show then).
    bool IsKeyboardFocus() const { return keyboardFocus_; }
    // Modifier keys as the host saw them go down and up.
    bool IsShiftDown() const { return shiftDown_; }
    bool IsControlDown() const { return controlDown_; }
    SWindow* GetHoverSwnd() const { return SWindow::FromSwnd(hover_); }

    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;

protected:
    // Hosts that also take the notify centre's events reach their event map through it.
    template <class T>
    friend class TAutoEventMapReg;

    // The host's message map: answers true when it handled the message (its result in `result`). Derived hosts
    // override it for their own messages and call the base for the rest.
    virtual bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                      win::LRESULT& result);
    // The host's event map: events of controls that no control's subscriber handled.
    virtual bool _HandleEvent(EventArgs* evt);
    // WM_INITDIALOG (sent by whoever creates the window); answers whether the focus was set.
    virtual bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam);
    // WM_CLOSE: destroys the window by default.
    virtual void OnClose();
    // WM_DESTROY: the toolkit's destroy handling: the control tree is destroyed, timers end.
    void OnDestroy() override;
    // After the last message of the native window (WM_NCDESTROY, once the outermost message returns).
    virtual void OnFinalMessage(win::HWND hwnd);
    // Layout loading (WM_CREATE); answers false when the layout cannot be loaded.
    virtual bool LoadLayout();
    // A tick of a window timer (SetWindowTimer).
    virtual void OnWindowTimer(win::UINT_PTR /*id*/) {}

private:
    static win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
    win::LRESULT HandleMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp);
    void RouteMouse(win::UINT msg, win::WPARAM wp, win::LPARAM lp);
    void RouteKey(win::UINT msg, win::WPARAM wp, win::LPARAM lp);
    void UpdateHover(SWindow* target, win::WPARAM wp, win::LPARAM lp);
    // The cursor query: the target, then its parents, until one sets a cursor; else the arrow.
    void QueryCursor(SWindow* target, CPoint pt);
    void OnNativeSize(CSize size);
    void OnNativeTimer(win::UINT_PTR id);
    // Gives the host an X window when the application uses X11.
    void AttachDisplay();
    void OnNativePaint();
    void FlushDeleted();
    // Puts the host on its thread's list of hosts waiting for their first frame (once), or takes it off.
    void AwaitFirstFrame();
    void StopAwaitingFirstFrame();
    void DrawFirstFrame();
    struct AwaitList;
    static AwaitList& Awaiting();

    std::string layoutResId_;
    win::HWND hwnd_ = nullptr;
    int depth_ = 0;
    bool finalPending_ = false;
    SWND focus_ = 0;
    SWND capture_ = 0;
    SWND hover_ = 0;
    win::HCURSOR cursor_ = win::LoadCursor(nullptr, win::IDC_ARROW);
    int immDetaches_ = 0;
    bool keyboardFocus_ = false;
    bool shiftDown_ = false;
    bool controlDown_ = false;
    bool reflectNotify_ = false;
    CSize layoutSize_;
    CSize minSize_;
    bool translucent_ = false;
    bool appWnd_ = false;
    bool resizable_ = false;
    std::string wndType_;
    int invalidateCount_ = 0;
    bool firstFrameDrawn_ = false;
    bool awaitingFirstFrame_ = false;
    // Links of the thread's list of hosts waiting for their first frame (SHostWnd.cpp).
    SHostWnd* awaitPrev_ = nullptr;
    SHostWnd* awaitNext_ = nullptr;
    std::set<win::UINT_PTR> timers_;
    std::set<win::UINT_PTR> windowTimers_;
    std::vector<ITimelineHandler*> timeline_;
    std::vector<std::unique_ptr<SWindow>> deleted_;
    std::unique_ptr<SHostDisplay> display_;
};

constexpr unsigned AW_HIDE = 0x00010000;
constexpr unsigned AW_CENTER = 0x00000010;

}  // namespace toolkit
