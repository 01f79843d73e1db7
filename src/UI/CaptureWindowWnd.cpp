// The window picker: the hit test through the layer, hovering and picking, following the picked window with the
// frame and the pane, the pane's buttons and timer, Escape, and the end of the pick.
#include "UI/CaptureWindowWnd.h"

#include <cstdio>
#include <utility>

#include "Manager/ILiveRoomManager.h"
#include "Module/ModuleManager.h"
#include "UI/Controls/SBoxSelectWnd.h"
#include "Util/Log.h"
#include "toolkit/HostWindowCalls.h"
#include "toolkit/SStockControls.h"
#include "win/Clock.h"
#include "win/DesktopWindow.h"
#include "win/Display.h"
#include "win/InputState.h"
#include "win/Process.h"

using toolkit::CPoint;
using toolkit::CRect;

namespace {

// Covers the primary screen with a layer, marks the window under the cursor and, after a click on
// one, shrinks to a frame that follows it. Mouse messages lead to Hover or Pick only while picked_
// is null; after the pick a timer drives Follow. The action pane is a second window whose buttons
// call back into the picker. onStart_ also serves as state: while it is held no share has been
// started, so losing the picked window cancels, and once it is empty the same loss stops the
// share. Show has to run before any pick, because it sets the screen size and the control
// pointers.
constexpr const char* kTag = "CaptureWindowWnd";
constexpr char kLayout[] = "layout:capture_wnd";
constexpr char kPaneLayout[] = "layout:capture_action_pane";
constexpr char kBox[] = "box.select.wnd";
constexpr char kMaskTop[] = "mask.top.wnd";
constexpr char kMaskBottom[] = "mask.bottom.wnd";
constexpr char kPane[] = "tab.action.pane";
constexpr char kTimeText[] = "start.time.secs";
constexpr char kBtnCancel[] = "btn.share.cancel";
constexpr char kBtnStart[] = "btn.share.start";
constexpr char kBtnStop[] = "btn.share.stop";
constexpr char kStoreAppFrame[] = "ApplicationFrameWindow";
constexpr char kMaskTopPos[] = "3,3,-3,%d";
constexpr char kMaskBottomPos[] = "3,%d,-3,-3";
constexpr char kElapsedFormat[] = "%02d:%02d:%02d";
constexpr char kAttrPos[] = "pos";
constexpr char kAttrShade[] = "colorshade";
constexpr char kAttrSelected[] = "colorselected";
constexpr char kClear[] = "rgba(0,0,0,0)";
constexpr char kLogPicked[] = "m_hwndPoint = 0x%p";
constexpr char kLogMoveSizeEnd[] = "OnLButtonDown|Start|EVENT_SYSTEM_MOVESIZEEND";

constexpr int kFrameLine = 3;  // the frame lies this far outside the picked window
constexpr int kPaneHeight = 50;
constexpr unsigned kClockPeriodMs = 1000;
constexpr unsigned kMoveSizeFollowMs = 10;
constexpr unsigned kMoveSizeEndFollowMs = 500;
constexpr int kPageSharing = 1;

CRect RectOf(const win::RECT& r) {
    return CRect(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                 static_cast<int>(r.bottom));
}

}  // namespace

// ---- The action pane ----

CaptureWindowWnd::CActionPaneWnd::CActionPaneWnd(CaptureWindowWnd* picker) : SHostWnd(kPaneLayout), picker_(picker) {}

// picker_ needs no check, because the pane is a member of the picker and cannot outlive it. Only
// start has work to do in the pane itself, namely its page and its clock.
bool CaptureWindowWnd::CActionPaneWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD) {
        if (evt->nameFrom == kBtnStart) {
            OnStart();
            return true;
        }
        if (evt->nameFrom == kBtnCancel) {
            picker_->Cancel();
            return true;
        }
        if (evt->nameFrom == kBtnStop) {
            picker_->StopShare();
            return true;
        }
    }
    return SHostWnd::_HandleEvent(evt);
}

void CaptureWindowWnd::CActionPaneWnd::OnStart() {
    if (auto* tab = FindChildByName2<toolkit::STabCtrl>(kPane)) tab->SetCurSel(kPageSharing);
    startSecs_ = win::WallMs() / 1000;
    SetWindowTimer(kClockTimer, kClockPeriodMs);
    // Comes last because it runs the caller's callback, which could close the picker and this
    // pane.
    picker_->StartShare();
}

void CaptureWindowWnd::CActionPaneWnd::OnWindowTimer(win::UINT_PTR id) {
    if (id == kClockTimer) ShowElapsed();
}

void CaptureWindowWnd::CActionPaneWnd::ShowElapsed() {
    // Looked up at the first tick that needs it and then kept.
    if (!timeText_) timeText_ = FindChildByName(kTimeText);
    if (!timeText_) return;
    const int64_t elapsed = win::WallMs() / 1000 - startSecs_;
    const int64_t seconds = elapsed < 0 ? 0 : elapsed;
    char text[32];
    // The hours are not wrapped: 90061 seconds show as 25:01:01.
    std::snprintf(text, sizeof(text), kElapsedFormat, static_cast<int>(seconds / 3600),
                  static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60));
    timeText_->SetWindowText(std::string(text));
}

// ---- The picker ----

CaptureWindowWnd::CaptureWindowWnd() : RoomWnd(kLayout), pane_(this) {}

CaptureWindowWnd* CaptureWindowWnd::CreateWnd() {
    auto* wnd = new CaptureWindowWnd;
    // A failed creation ends with the final message, which deletes the object.
    if (!wnd->Create(nullptr, win::WS_POPUP, win::WS_EX_TOPMOST | win::WS_EX_TOOLWINDOW, 0, 0, 0, 0)) return nullptr;
    return wnd;
}

void CaptureWindowWnd::CreateActionPane() {
    // Created hidden and without size; Follow gives it its place and shows it. If the creation
    // fails, the picker goes on without a pane, which is why its users test IsWindow first.
    if (!pane_.Create(nullptr, win::WS_POPUP, win::WS_EX_TOOLWINDOW, 0, 0, 0, 0)) return;
    // An owned window stays above its owner, so the layer cannot cover the pane.
    win::SetWindowOwner(pane_.GetHwnd(), GetHwnd());
}

void CaptureWindowWnd::Show(StartCallback onStart) {
    // While an earlier pick is still alive, the new request is answered with null at once and the
    // running one is left untouched.
    if (picked_ && win::IsWindow(picked_)) {
        if (onStart) onStart(nullptr);
        return;
    }
    // The earlier window is gone; clearing it lets mouse messages hover and pick again.
    picked_ = nullptr;
    onStart_ = std::move(onStart);
    // Also the measure by which WindowUnderPoint refuses windows that fill the screen.
    screen_ = CRect(0, 0, win::GetSystemMetrics(win::SM_CXSCREEN), win::GetSystemMetrics(win::SM_CYSCREEN));
    maskTop_ = FindCtl<toolkit::SWindow>(kMaskTop);
    maskBottom_ = FindCtl<toolkit::SWindow>(kMaskBottom);
    box_ = FindCtl<SBoxSelectWnd>(kBox);
    SetWindowPos(win::HWND_TOPMOST, screen_.left, screen_.top, screen_.Width(), screen_.Height(), win::SWP_SHOWWINDOW);
    toolkit::SetForegroundWindow(GetHwnd());
    toolkit::BringWindowToTop(GetHwnd());
}

CaptureWindowWnd::StartCallback CaptureWindowWnd::TakeStartCallback() { return std::exchange(onStart_, nullptr); }

void CaptureWindowWnd::Close() {
    if (pane_.IsWindow()) pane_.SendMessage(win::WM_CLOSE, 0, 0);
    // Posted, not sent, so the layer handles it only after the calling method, such as Follow or
    // Cancel, has returned.
    PostMessage(win::WM_CLOSE, 1, 0);
}

// Returns the top-level window at a screen point, or null when there is none or it may not be
// picked. Hover and Pick both use it, so what is marked and what a click takes follow the same
// rules.
win::HWND CaptureWindowWnd::WindowUnderPoint(CPoint screen) {
    // The layer itself is passed over by the hit test.
    const long exStyle = toolkit::GetWindowLong(GetHwnd(), toolkit::GWL_EXSTYLE);
    toolkit::SetWindowLong(GetHwnd(), toolkit::GWL_EXSTYLE, exStyle | win::WS_EX_TRANSPARENT);
    win::HWND window = win::WindowFromPoint(win::POINT{screen.x, screen.y});
    // Has to be undone before any return: a layer left transparent would no longer get the mouse
    // messages that drive Hover and Pick.
    toolkit::SetWindowLong(GetHwnd(), toolkit::GWL_EXSTYLE,
                           toolkit::GetWindowLong(GetHwnd(), toolkit::GWL_EXSTYLE) & ~long{win::WS_EX_TRANSPARENT});
    while (window && (win::GetWindowStyle(window) & win::WS_CHILD)) window = win::GetParent(window);
    if (!window) return nullptr;
    char className[256] = {};
    if (win::GetClassName(window, className, sizeof(className)) > 0 && std::string(className) == kStoreAppFrame) {
        // A store app's frame belongs to another process than the app's content: the content is what is shared.
        const win::DWORD self = win::GetCurrentProcessId();
        for (win::HWND child = win::FindWindowEx(window, nullptr, nullptr, nullptr); child;
             child = win::FindWindowEx(window, child, nullptr, nullptr)) {
            win::DWORD pid = 0;
            win::GetWindowThreadProcessId(child, &pid);
            if (pid != self) {
                window = child;
                break;
            }
        }
    }
    win::RECT rc;
    // Fails when the window has vanished since the hit test.
    if (!win::GetWindowRect(window, &rc)) return nullptr;
    CRect area = RectOf(rc);
    // Makes up for PtInRect leaving out the right and bottom edges. On a 1920 x 1080 screen a
    // window of exactly that size grows to -1,-1 to 1921,1081 and contains both corners; one that
    // ends at 1040 above a taskbar grows to 1041 and can still be picked.
    area.InflateRect(1, 1);
    // Windows that cover the whole screen cannot be picked.
    if (area.PtInRect(screen_.TopLeft()) && area.PtInRect(screen_.BottomRight())) return nullptr;
    return window;
}

bool CaptureWindowWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                            win::LRESULT& result) {
    switch (msg) {
        case win::WM_CREATE:
            // Runs inside Create, so the pane exists before CreateWnd returns.
            CreateActionPane();
            break;
        case win::WM_MOUSEMOVE:
        case win::WM_LBUTTONDOWN:
            if (!picked_) {
                // The message carries client coordinates, while the hit test needs screen
                // coordinates.
                CPoint screen(win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp));
                ClientToScreen(&screen);
                if (msg == win::WM_MOUSEMOVE) {
                    Hover(screen);
                } else {
                    Pick(screen);
                }
            }
            break;
        case win::WM_KEYDOWN:
            if (wp == static_cast<win::WPARAM>(win::VK_ESCAPE)) {
                // Once the share has started the callback is gone, and Escape is swallowed without
                // effect.
                if (onStart_) Cancel();
                result = 0;
                return true;
            }
            break;
        case win::WM_DESTROY: {
            // The result is kept so that the cleanup can follow the base handling without running
            // that a second time.
            const bool handled = RoomWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
            if (events_) {
                // The event handler captures this object, so it has to be stopped before the
                // object is deleted.
                events_->Stop();
                events_.reset();
            }
            // The pane is owned by the picker and goes with it; this covers a pane left over all the same.
            if (pane_.IsWindow()) pane_.DestroyWindow();
            return handled;
        }
        default:
            break;
    }
    return RoomWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void CaptureWindowWnd::Hover(CPoint screen) {
    win::HWND window = WindowUnderPoint(screen);
    // Over a window that cannot be picked the last marked rectangle stays.
    if (!window || !win::IsWindow(window) || !win::IsWindowVisible(window) || !box_) return;
    win::RECT rc;
    if (!win::GetWindowRect(window, &rc)) return;
    CRect area = RectOf(rc);
    const CRect me = GetNativeWindowRect();
    // The window's rectangle is in screen coordinates, the box's in those of the layer.
    area.OffsetRect(-me.left, -me.top);
    box_->SetSelectRect(area);
}

void CaptureWindowWnd::Pick(CPoint screen) {
    win::HWND window = WindowUnderPoint(screen);
    if (!window || !win::IsWindow(window) || !win::IsWindowVisible(window)) return;
    // From here on mouse messages no longer hover or pick.
    picked_ = window;
    VKLOG_INFO(kTag, kLogPicked, static_cast<void*>(window));
    // The layer becomes a frame that clicks go through, kept with the picked window.
    win::SetWindowOwner(GetHwnd(), window);
    // Being owned keeps the frame above the picked window, so the topmost style goes; other
    // windows can then cover both together.
    const long exStyle = toolkit::GetWindowLong(GetHwnd(), toolkit::GWL_EXSTYLE);
    toolkit::SetWindowLong(GetHwnd(), toolkit::GWL_EXSTYLE,
                           (exStyle & ~long{win::WS_EX_TOPMOST}) | long{win::WS_EX_TRANSPARENT});
    // Changing the style bit does not reorder windows; this call takes the layer out of the
    // topmost group.
    SetWindowPos(win::HWND_NOTOPMOST, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
    if (box_) {
        box_->SetAttributeUtf8(kAttrShade, kClear);
        box_->SetAttributeUtf8(kAttrSelected, kClear);
        // An empty rectangle just outside the layer, so no selection remains marked.
        box_->SetSelectRect(CRect(-1, -1, -1, -1));
    }
    // Holds back drawing in the pane during its first placement. Only one window can be locked at
    // a time, so the unlock has to follow directly.
    toolkit::LockWindowUpdate(pane_.GetHwnd());
    // Places the frame at once instead of waiting for the first timer tick.
    Follow();
    toolkit::LockWindowUpdate(nullptr);
    events_ = CWinEventManager::get();
    events_->Start({EVENT_SYSTEM_MOVESIZESTART, EVENT_SYSTEM_MOVESIZEEND, EVENT_OBJECT_DESTROY}, window,
                   [this](uint32_t event, win::HWND hwnd) { OnWinEvent(event, hwnd); });
    SetWindowTimer(kFollowTimer, kFollowPeriodMs);
}

void CaptureWindowWnd::OnWindowTimer(win::UINT_PTR id) {
    if (id == kFollowTimer) Follow();
}

void CaptureWindowWnd::Follow() {
    if (!win::IsWindow(picked_)) {
        // Stopped first, so that later ticks do not end the pick again.
        KillWindowTimer(kFollowTimer);
        if (onStart_) return Cancel();
        return StopShare();
    }
    win::RECT rc;
    // A failed query changes nothing; the next tick tries again.
    if (!win::GetWindowRect(picked_, &rc)) return;
    CRect frame = RectOf(rc);
    frame.InflateRect(kFrameLine, kFrameLine);
    // Most ticks find the window unmoved and end here, without touching the layout. A window from
    // 100,100 to 900,700 has its frame from 97,97 to 903,703.
    if (frame == GetNativeWindowRect()) return;
    PlaceMasks(frame);
    // Normally the pane hangs below the frame. When the frame reaches lower than a full-screen
    // client area, the pane moves into its last 50 pixels: with a limit of 1017, a frame ending at
    // 1030 puts the pane at 980.
    const int paneTop =
        frame.bottom <= win::GetSystemMetrics(win::SM_CYFULLSCREEN) ? frame.bottom : frame.bottom - kPaneHeight;
    // Both windows move in one batch, so the pane does not trail behind the frame.
    toolkit::HDWP batch = toolkit::BeginDeferWindowPos(2);
    if (pane_.IsWindow()) {
        // The call may return a different handle, so each result replaces the last. Neither window
        // is activated, which leaves the focus with the window the user is working in.
        batch = toolkit::DeferWindowPos(batch, pane_.GetHwnd(), nullptr, frame.left, paneTop, frame.Width(),
                                        kPaneHeight, win::SWP_SHOWWINDOW | win::SWP_NOACTIVATE | win::SWP_NOZORDER);
    }
    batch = toolkit::DeferWindowPos(batch, GetHwnd(), nullptr, frame.left, frame.top, frame.Width(), frame.Height(),
                                    win::SWP_NOACTIVATE | win::SWP_NOZORDER);
    toolkit::EndDeferWindowPos(batch);
}

void CaptureWindowWnd::PlaceMasks(const CRect& frame) {
    // The largest 16:9 rectangle centred in the frame's size: 16 x 9 units, or the whole size when it is 16:9.
    const int64_t w = frame.Width();
    const int64_t h = frame.Height();
    // For a frame of 806 x 606, 806 * 9 = 7254 is less than 606 * 16 = 9696, so the width decides:
    // 806 / 16 is 50 units and the band is 450 high. It starts at 78 and ends at 528, and the
    // masks cover the rows above and below it.
    int64_t bandHeight = h;
    if (h * 16 < w * 9) {
        // The height decides here, rounded down to whole units: 606 becomes 603.
        bandHeight = h / 9 * 9;
    } else if (w * 9 < h * 16) {
        bandHeight = w / 16 * 9;
    }
    // An odd remainder leaves its extra row below: 603 of 606 starts at 1 and leaves two rows at
    // the bottom.
    const int top = static_cast<int>((h - bandHeight) / 2);
    const int bottom = top + static_cast<int>(bandHeight);
    char pos[64];
    if (maskTop_) {
        std::snprintf(pos, sizeof(pos), kMaskTopPos, top);
        maskTop_->SetAttributeUtf8(kAttrPos, pos);
    }
    if (maskBottom_) {
        std::snprintf(pos, sizeof(pos), kMaskBottomPos, bottom);
        maskBottom_->SetAttributeUtf8(kAttrPos, pos);
    }
}

void CaptureWindowWnd::OnWinEvent(uint32_t event, win::HWND) {
    // Bound at the pick for a system hook; none is installed here (CWinEventManager), the timer follows alone.
    if (event == EVENT_SYSTEM_MOVESIZESTART) {
        Follow();
        SetWindowTimer(kFollowTimer, kMoveSizeFollowMs);
    } else if (event == EVENT_SYSTEM_MOVESIZEEND) {
        VKLOG_INFO(kTag, "%s", kLogMoveSizeEnd);
        Follow();
        SetWindowTimer(kFollowTimer, kMoveSizeEndFollowMs);
    } else if (event == EVENT_OBJECT_DESTROY) {
        // Makes the same decision as Follow does for a vanished window, and ends the timer first
        // so that Follow does not make it again.
        KillWindowTimer(kFollowTimer);
        if (onStart_) return Cancel();
        StopShare();
    }
}

void CaptureWindowWnd::StartShare() {
    // Emptying the member marks the share as started: a second start does nothing, and a vanished
    // window now leads to StopShare instead of Cancel.
    if (StartCallback onStart = std::exchange(onStart_, nullptr)) onStart(picked_);
}

void CaptureWindowWnd::Cancel() {
    // A null window tells the caller that nothing was picked. With the callback already taken,
    // only the closing remains.
    if (StartCallback onStart = std::exchange(onStart_, nullptr)) onStart(nullptr);
    Close();
}

void CaptureWindowWnd::StopShare() {
    // Only asks the room to end the share; the layer and the pane are not closed here.
    if (auto* room = Get<ILiveRoomManager>()) room->Shares().ShareWndOff(ILiveRoomManager::ResultCallback());
}
