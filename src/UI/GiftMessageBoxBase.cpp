/*
 * Creates, centres and tears down pop-up boxes that hang over a control of another window. The
 * parent control supplies both the owner window and the rectangle to centre on, and it is read
 * again during destruction to give activation back. A box is therefore created hidden first,
 * filled by its class, and then shown through ShowCenter.
 */
#include "UI/GiftMessageBoxBase.h"

#include "toolkit/SHostWnd.h"
#include "win/Message.h"
#include "win/WindowState.h"

namespace giftbox {

toolkit::CRect ScreenRectOf(const toolkit::SWindow* control) {
    if (!control) return {};
    toolkit::CRect rc = control->GetWindowRect();
    toolkit::SHostWnd* host = control->GetHostWnd();
    if (!host) return rc;
    toolkit::CPoint topLeft(rc.left, rc.top);
    host->ClientToScreen(&topLeft);
    return toolkit::CRect(topLeft.x, topLeft.y, topLeft.x + rc.Width(), topLeft.y + rc.Height());
}

toolkit::CPoint CentredOver(const toolkit::CRect& area, toolkit::CSize size) {
    // A box larger than the area overhangs equally on both sides: an area starting at 100 and 200
    // wide with a box 320 wide gives 100 + (-120) / 2 = 40.
    return toolkit::CPoint(area.left + (area.Width() - size.cx) / 2, area.top + (area.Height() - size.cy) / 2);
}

}  // namespace giftbox

GiftMessageBoxBase::GiftMessageBoxBase(const std::string& layoutResId, toolkit::SWindow* parent)
    : UIAccessHostWndImpl<GiftMessageBoxBase>(layoutResId), parent_(parent) {}

bool GiftMessageBoxBase::CreateBox(int cx, int cy) {
    // After a failure no member may be touched, since the object is already deleted.
    if (!Create(GetParentHwnd(), win::WS_POPUP, 0, 0, 0, cx, cy)) return false;
    SendMessage(win::WM_INITDIALOG, 0, 0);
    return true;
}

win::HWND GiftMessageBoxBase::GetParentHwnd() const {
    if (!parent_) return nullptr;
    toolkit::SHostWnd* host = parent_->GetHostWnd();
    return host ? host->GetHwnd() : nullptr;
}

void GiftMessageBoxBase::ShowCenter() {
    const toolkit::CRect area = giftbox::ScreenRectOf(parent_);
    ShowWindow(win::SW_SHOWNORMAL);
    const toolkit::CRect box = GetNativeWindowRect();
    const toolkit::CPoint pos = giftbox::CentredOver(area, box.Size());
    MoveWindow(pos.x, pos.y, box.Width(), box.Height());
}

void GiftMessageBoxBase::SetHeight(int height) {
    const toolkit::CRect box = GetNativeWindowRect();
    // SWP_NOMOVE makes the window manager ignore the left and top passed here; only the size takes
    // effect.
    SetWindowPos(nullptr, box.left, box.top, box.Width(), height,
                 win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_SHOWWINDOW);
}

bool GiftMessageBoxBase::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                              win::LRESULT& result) {
    if (msg != win::WM_DESTROY) {
        return UIAccessHostWndImpl<GiftMessageBoxBase>::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    }
    // These steps replace the base handling for WM_DESTROY, which is not called. The parent's host
    // is looked up through `parent_`, so that control must still exist at this point.
    CancelHideLater();
    toolkit::SHostWnd::OnDestroy();
    if (win::HWND parentHost = GetParentHwnd()) win::SetActiveWindow(parentHost);
    destroyHandlers();
    result = 0;
    return true;
}
