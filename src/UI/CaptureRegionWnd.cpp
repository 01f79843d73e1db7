// The screen-region picker: the layer over the work area, the box held inside it, moving the box by its label, the
// ratio buttons, start, cancel, stop and the elapsed time.
#include "UI/CaptureRegionWnd.h"

#include <cstdio>
#include <utility>

#include "Manager/ILiveRoomManager.h"
#include "Module/ModuleManager.h"
#include "UI/Controls/EventDragSelectedBox.h"
#include "UI/Controls/EventDragSelectedBoxAfter.h"
#include "UI/Controls/SBoxSelectWndEx.h"
#include "toolkit/HostWindowCalls.h"
#include "toolkit/KeyState.h"
#include "toolkit/SStockControls.h"
#include "win/Clock.h"
#include "win/Display.h"
#include "win/ModuleHandle.h"

using toolkit::CPoint;
using toolkit::CRect;
using toolkit::CSize;

namespace {

// Lets the user choose a rectangle of the work area and passes it, in screen pixels, to a callback
// stored by Show. CreateWnd has to initialise the window first, because the control pointers used
// by the other methods are looked up there. Box events and moves by the size label both run
// through KeepInside and then PlaceAroundBox, so the label and the pane stay attached to the box.
// Start and cancel each take the callback out of the member before calling it, so one Show gets at
// most one answer.
constexpr char kLayout[] = "layout:capture_region";
constexpr char kSizeWnd[] = "capture.size.wnd";
constexpr char kSizeText[] = "select.box.size";
constexpr char kBox[] = "box.select.wnd";
constexpr char kTip[] = "tool.tip";
constexpr char kPane[] = "tab.action.pane";
constexpr char kTimeText[] = "start.time.secs";
constexpr char kRatio169[] = "tool.ratio.16.9";
constexpr char kRatio43[] = "tool.ratio.4.3";
constexpr char kRatioCustom[] = "tool.ratio.custom";
constexpr char kBtnCancel[] = "btn.share.cancel";
constexpr char kBtnStart[] = "btn.share.start";
constexpr char kBtnStop[] = "btn.share.stop";
constexpr char kBoxSizeFormat[] = "(%d*%d)";
constexpr char kElapsedFormat[] = "%02d:%02d:%02d";
constexpr char kAttrDrag[] = "drag";
constexpr char kDwmLibrary[] = "dwmapi.dll";
constexpr char kDwmSetAttribute[] = "DwmSetWindowAttribute";

constexpr int kLabelRoom = 20;  // above the box: the size label
constexpr int kPaneRoom = 30;   // below the box: the action pane
constexpr int kFrameLine = 3;   // the box's frame, left out of the shared region
constexpr unsigned kClockPeriodMs = 1000;
constexpr int kPageSelect = 0;
constexpr int kPageSharing = 1;
constexpr uint32_t kDwmExcludedFromPeek = 12;

using DwmSetWindowAttributeFn = long (*)(win::HWND, uint32_t, const void*, uint32_t);

// Falls back to the whole primary screen when the work area cannot be queried, so callers get a
// usable rectangle either way.
win::RECT WorkArea() {
    win::RECT area;
    if (!win::SystemParametersInfo(win::SPI_GETWORKAREA, 0, &area, 0)) {
        area = win::RECT{0, 0, win::GetSystemMetrics(win::SM_CXSCREEN), win::GetSystemMetrics(win::SM_CYSCREEN)};
    }
    return area;
}

}  // namespace

CaptureRegionWnd::CaptureRegionWnd() : RoomWnd(kLayout) {}

CaptureRegionWnd* CaptureRegionWnd::CreateWnd() {
    auto* wnd = new CaptureRegionWnd;
    // A failed creation ends with the final message, which deletes the object.
    if (!wnd->Create(nullptr, win::WS_POPUP, win::WS_EX_TOPMOST | win::WS_EX_TOOLWINDOW, 0, 0, 0, 0)) return nullptr;
    // SendMessage returns only after the message is handled, so the control pointers are set
    // before the caller gets the window.
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    return wnd;
}

bool CaptureRegionWnd::OnInitDialog(win::HWND, win::LPARAM) {
    // The window was created with zero size, so it gets its real size before the controls are
    // looked up and placed.
    const win::RECT area = WorkArea();
    MoveWindow(static_cast<int>(area.left), static_cast<int>(area.top), static_cast<int>(area.right - area.left),
               static_cast<int>(area.bottom - area.top));
    // Peeking at the desktop leaves the layer in place where the system offers it.
    if (win::HMODULE dwm = win::GetModuleHandle(kDwmLibrary)) {
        // The function is looked up at run time in a library that is already loaded; where either
        // is missing, the step is skipped and the picker works without it.
        if (auto set = reinterpret_cast<DwmSetWindowAttributeFn>(win::GetProcAddress(dwm, kDwmSetAttribute))) {
            const uint32_t excluded = 1;
            set(GetHwnd(), kDwmExcludedFromPeek, &excluded, sizeof(excluded));
        }
    }
    sizeWnd_ = FindCtl<toolkit::SWindow>(kSizeWnd);
    sizeText_ = FindCtl<toolkit::SWindow>(kSizeText);
    box_ = FindCtl<SBoxSelectWndEx>(kBox);
    tip_ = FindCtl<toolkit::SWindow>(kTip);
    pane_ = FindCtl<toolkit::STabCtrl>(kPane);
    timeText_ = FindCtl<toolkit::SWindow>(kTimeText);
    if (box_) {
        box_->SubscribeEvent(EVT_DRAG_SELECTED_BOX, [this](toolkit::EventArgs* e) {
            auto* evt = static_cast<EventDragSelectedBox*>(e);
            // The held rectangle is written back into the event; the box is not moved here.
            evt->rc = KeepInside(GetClientRect(), evt->rc);
            return true;
        });
        box_->SubscribeEvent(EVT_DRAG_SELECTED_BOX_AFTER, [this](toolkit::EventArgs*) {
            const CRect r = box_->GetWindowRect();
            // Two ints of at most 11 characters, the three fixed characters and the terminator fit
            // into 32.
            char text[32];
            std::snprintf(text, sizeof(text), kBoxSizeFormat, r.Width(), r.Height());
            if (sizeText_) sizeText_->SetWindowText(std::string(text));
            PlaceAroundBox();
            return true;
        });
    }
    // No drag event has come yet, so the label and the pane need this first placement.
    PlaceAroundBox();
    return false;
}

// Shifts the box and never resizes it. With a client area of 1000 x 800 the bounds are 0,20 to
// 1000,770. A 200 x 112 box proposed at left -30 has its top-left corner outside and is set
// against the left edge, at 0 to 200. One proposed at 900 to 1100 has its top-left corner inside
// and is set against the right edge, at 800 to 1000.
CRect CaptureRegionWnd::KeepInside(const CRect& client, const CRect& proposed) {
    CRect bounds = client;
    bounds.top += kLabelRoom;
    bounds.bottom -= kPaneRoom;
    const CRect inside = bounds.Intersect(proposed);
    const int w = proposed.Width();
    const int h = proposed.Height();
    // PtInRect leaves out the right and bottom edges.
    if (inside.PtInRect(proposed.TopLeft()) && inside.PtInRect(proposed.BottomRight())) return proposed;
    if (!inside.PtInRect(proposed.TopLeft())) return CRect(inside.left, inside.top, inside.left + w, inside.top + h);
    return CRect(inside.right - w, inside.bottom - h, inside.right, inside.bottom);
}

// Reads the box's current rectangle, so it has to run after the box has moved. The label lines up
// with the box's left edge and the pane with its right edge.
void CaptureRegionWnd::PlaceAroundBox() {
    if (!box_) return;
    const CRect r = box_->GetWindowRect();
    if (sizeWnd_) {
        const CRect label = sizeWnd_->GetWindowRect();
        // The label's height is set to exactly the room that KeepInside reserves above the box, so
        // the label stays within the client area.
        sizeWnd_->Move(CRect(r.left, r.top - kLabelRoom, r.left + label.Width(), r.top));
    }
    if (pane_) {
        const CRect pane = pane_->GetWindowRect();
        pane_->Move(CRect(r.right - pane.Width(), r.bottom, r.right, r.bottom + pane.Height()));
    }
}

void CaptureRegionWnd::Show(StartCallback onStart) {
    // A callback still waiting from an earlier Show is dropped without being called.
    onStart_ = std::move(onStart);
    // Centred in the work area, which the window covers.
    const win::RECT area = WorkArea();
    const CRect me = GetNativeWindowRect();
    const long x = area.left + ((area.right - area.left) - me.Width()) / 2;
    const long y = area.top + ((area.bottom - area.top) - me.Height()) / 2;
    // The zero width and height are ignored because of SWP_NOSIZE; activation is left to the
    // foreground call below.
    SetWindowPos(nullptr, static_cast<int>(x), static_cast<int>(y), 0, 0,
                 win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    toolkit::SetForegroundWindow(GetHwnd());
    toolkit::BringWindowToTop(GetHwnd());
    ShowWindow(win::SW_SHOW);
}

CaptureRegionWnd::StartCallback CaptureRegionWnd::TakeStartCallback() { return std::exchange(onStart_, nullptr); }

// False without a pane, and false once OnStartShare has switched the page, which ends moving the
// box by its label.
bool CaptureRegionWnd::Selecting() const { return pane_ && pane_->GetCurSel() == kPageSelect; }

bool CaptureRegionWnd::OnCommand(const std::string& name, toolkit::SWindow*) {
    if (name == kRatio169) {
        SetRatio(CSize(16, 9), CSize(16, 9), true);
    } else if (name == kRatio43) {
        SetRatio(CSize(4, 3), CSize(4, 3), false);
    } else if (name == kRatioCustom) {
        SetRatio(CSize(4, 3), CSize(16, 9), false);
    } else if (name == kBtnStart) {
        OnStartShare();
    } else if (name == kBtnStop) {
        OnStopShare();
    } else if (name == kBtnCancel) {
        OnCancel();
    } else {
        // Names not handled here are reported as unhandled to the caller.
        return false;
    }
    return true;
}

void CaptureRegionWnd::SetRatio(const CSize& source, const CSize& box, bool tip) {
    if (tip_) tip_->SetVisible(tip, true);
    if (box_) box_->SetBoxSize(source, box);
}

bool CaptureRegionWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                            win::LRESULT& result) {
    // The macros keep the sign, which matters while the mouse is captured and the cursor is left
    // of or above the window. For messages that carry no position these values are not used.
    const CPoint client(win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp));
    CPoint screen = client;
    switch (msg) {
        case win::WM_LBUTTONDOWN:
            // A press on the size label starts moving the box; the controls still get the press.
            if (box_ && sizeWnd_ && Selecting() && sizeWnd_->GetWindowRect().PtInRect(client)) {
                ClientToScreen(&screen);
                // The cursor is kept in screen and the box in host coordinates; they mix because
                // only the cursor's displacement is applied to the box.
                moveCursor_ = screen;
                moveBox_ = box_->GetWindowRect();
                moving_ = true;
                // With the capture, moves and the release still arrive when the cursor leaves the
                // window.
                win::SetCapture(hwnd);
            }
            break;
        case win::WM_MOUSEMOVE:
            if (moving_ && (wp & toolkit::MK_LBUTTON) && box_) {
                ClientToScreen(&screen);
                // Counted from the start of the move, not from the last message, so holding the
                // box at an edge adds no drift. With the box at 100 and the cursor at 500, a
                // cursor at 380 gives -20, held at 0; back at 450 the box is at 50.
                CRect moved = moveBox_;
                moved.OffsetRect(screen.x - moveCursor_.x, screen.y - moveCursor_.y);
                box_->Move(KeepInside(GetClientRect(), moved));
                PlaceAroundBox();
                result = 0;
                return true;
            }
            break;
        case win::WM_LBUTTONUP:
            // Only a release that ends a move is consumed; others go on to the controls.
            if (moving_) {
                moving_ = false;
                win::ReleaseCapture();
                result = 0;
                return true;
            }
            break;
        default:
            break;
    }
    return RoomWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void CaptureRegionWnd::OnStartShare() {
    if (pane_) pane_->SetCurSel(kPageSharing);
    startSecs_ = win::WallMs() / 1000;
    SetWindowTimer(kClockTimer, kClockPeriodMs);
    if (!onStart_ || !box_) return;
    box_->SetAttributeUtf8(kAttrDrag, "0");
    box_->Invalidate();
    CRect r = box_->GetWindowRect();
    CPoint topLeft = r.TopLeft();
    CPoint bottomRight = r.BottomRight();
    ClientToScreen(&topLeft);
    ClientToScreen(&bottomRight);
    // A box from 100,100 to 420,280 on the screen gives 103,103 to 417,277, so 314 x 174 pixels
    // are shared.
    const win::RECT region{topLeft.x + kFrameLine, topLeft.y + kFrameLine, bottomRight.x - kFrameLine,
                           bottomRight.y - kFrameLine};
    // The box is fixed before the callback runs: the callback may close the window.
    box_->EnableWindow(false, true);
    if (tip_) tip_->SetVisible(false, true);
    // Moved to a local first: the callback may store a new one through Show without replacing the
    // function that is running.
    StartCallback onStart = std::exchange(onStart_, nullptr);
    // The region lives on this stack frame, so the pointer is valid only during the call.
    onStart(&region);
}

void CaptureRegionWnd::OnStopShare() {
    KillWindowTimer(kClockTimer);
    if (auto* room = Get<ILiveRoomManager>()) room->Shares().ShareRegionOff(ILiveRoomManager::ResultCallback());
}

// A null region tells the caller that nothing was chosen. If the callback was already taken, this
// only closes the window.
void CaptureRegionWnd::OnCancel() {
    if (StartCallback onStart = std::exchange(onStart_, nullptr)) onStart(nullptr);
    Close();
}

void CaptureRegionWnd::OnWindowTimer(win::UINT_PTR id) {
    if (id == kClockTimer) ShowElapsed();
}

void CaptureRegionWnd::ShowElapsed() {
    if (!timeText_) return;
    const int64_t elapsed = win::WallMs() / 1000 - startSecs_;
    // The wall clock can be set back during a share; the display then stays at zero instead of
    // going negative.
    const int64_t seconds = elapsed < 0 ? 0 : elapsed;
    char text[32];
    // The hours wrap after a day: 90061 seconds are 25:01:01 and show as 01:01:01.
    std::snprintf(text, sizeof(text), kElapsedFormat, static_cast<int>((seconds / 3600) % 24),
                  static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60));
    timeText_->SetWindowText(std::string(text));
}
