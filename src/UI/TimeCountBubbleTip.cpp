// The count-down bubble.
#include "UI/TimeCountBubbleTip.h"

#include "UI/EventHostWndMove.h"
#include "win/WindowState.h"

namespace {
// Keeps a small window at a point of its owner while the owner moves. Create subscribes to the
// owner's move event and opens the window; SetAnchor stores the point as a distance from the
// owner's bottom edge, and Reposition turns it back into a screen position on each event. The tip
// deletes itself on its final message, so pointers returned by Create and Show are invalid after
// that.
const char kLayout[] = "layout:timecount_bubble_tip";
}

TimeCountBubbleTip::TimeCountBubbleTip() : toolkit::SHostWnd(kLayout) {}

TimeCountBubbleTip::~TimeCountBubbleTip() = default;

TimeCountBubbleTip* TimeCountBubbleTip::Create(toolkit::SHostWnd* owner, CloseCallback onClose) {
    auto* tip = new TimeCountBubbleTip();
    win::HWND ownerHwnd = owner && owner->IsWindow() ? owner->GetHwnd() : nullptr;
    if (owner) {
        toolkit::SEventSet* events = owner->GetEventSet();
        events->addEvent(EventHostWndMove::EventID);
        // The handler captures the window id and looks the tip up at each event, so the owner
        // holds no raw pointer to it.
        toolkit::SWND self = tip->GetSwnd();
        tip->ownerSwnd_ = owner->GetSwnd();
        tip->ownerSubscription_ = events->subscribeEvent(EventHostWndMove::EventID, [self](toolkit::EventArgs*) {
            if (auto* t = dynamic_cast<TimeCountBubbleTip*>(toolkit::SWindow::FromSwnd(self))) t->Reposition();
            return false;  // not consumed
        });
    }
    if (!tip->toolkit::SHostWnd::Create(ownerHwnd, 0, 0, 0, 0, 0, 0)) {
        // The window's final message already deleted the tip and dropped the subscription.
        return nullptr;
    }
    tip->ownerHwnd_ = ownerHwnd;
    tip->onClose_ = std::move(onClose);
    tip->SendMessage(win::WM_INITDIALOG, 0, 0);
    return tip;
}

TimeCountBubbleTip* TimeCountBubbleTip::Show(int anchorX, int anchorY, toolkit::SHostWnd* owner,
                                             CloseCallback onClose) {
    TimeCountBubbleTip* tip = Create(owner, std::move(onClose));
    if (!tip) return nullptr;
    tip->ShowWindow(win::SW_SHOWNORMAL);
    // Comes last because Reposition centres the tip by its current width.
    tip->SetAnchor(anchorX, anchorY);
    return tip;
}

void TimeCountBubbleTip::SetAnchor(int x, int y) {
    if (x == lastX_ && y == lastY_) return;
    lastX_ = x;
    lastY_ = y;
    win::RECT rc;
    long ownerHeight = ownerHwnd_ && win::GetWindowRect(ownerHwnd_, &rc) ? rc.bottom - rc.top : 0;
    anchorX_ = x;
    // With an owner 600 high and y 500 the distance is 100; if the owner grows to 700, Reposition
    // yields 600. Without an owner, y 40 is stored as -40 and comes back as 40, a screen
    // coordinate.
    anchorDist_ = static_cast<int>(ownerHeight) - y;
    Reposition();
}

void TimeCountBubbleTip::Reposition() {
    if (!IsWindow()) return;
    win::RECT rc;
    long ownerHeight = ownerHwnd_ && win::GetWindowRect(ownerHwnd_, &rc) ? rc.bottom - rc.top : 0;
    win::POINT p{anchorX_, ownerHeight - anchorDist_};
    if (ownerHwnd_ && win::IsWindow(ownerHwnd_)) win::ClientToScreen(ownerHwnd_, &p);
    toolkit::CRect mine = GetNativeWindowRect();
    SetWindowPos(nullptr, p.x - mine.Width() / 2, p.y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

void TimeCountBubbleTip::SetTime(const std::wstring& text) {
    if (toolkit::SWindow* t = FindChildByName("text_last_count_time")) t->SetWindowText(text);
}

void TimeCountBubbleTip::Close() {
    // The tip may be gone after the message, so no member may be read from there on.
    CloseCallback callback = onClose_;
    SendMessage(win::WM_CLOSE, 0, 0);  // may delete this tip
    if (callback) callback();
}

bool TimeCountBubbleTip::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD && evt->nameFrom == "btn_close") {
        Close();
        return true;
    }
    return toolkit::SHostWnd::_HandleEvent(evt);
}

// Runs from both OnDestroy and OnFinalMessage; the zeroed id makes the second call do nothing. The
// owner is looked up by id because it may already be gone.
void TimeCountBubbleTip::DropOwnerSubscription() {
    if (!ownerSubscription_) return;
    if (toolkit::SWindow* owner = toolkit::SWindow::FromSwnd(ownerSwnd_)) {
        owner->UnsubscribeEvent(EventHostWndMove::EventID, ownerSubscription_);
    }
    ownerSubscription_ = 0;
}

void TimeCountBubbleTip::OnDestroy() {
    DropOwnerSubscription();
    toolkit::SHostWnd::OnDestroy();
}

void TimeCountBubbleTip::OnFinalMessage(win::HWND hwnd) {
    toolkit::SHostWnd::OnFinalMessage(hwnd);
    DropOwnerSubscription();
    delete this;
}
