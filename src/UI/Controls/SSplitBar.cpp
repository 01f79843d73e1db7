// Split bar: drag arithmetic on the bar's own layout position, the shared move throttle and host resizing.
#include "UI/Controls/SSplitBar.h"

#include <cstdint>
#include <optional>

#include "UI/Controls/ControlAttr.h"
#include "toolkit/SApplication.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/StrUtil.h"
#include "win/Clock.h"
#include "win/Cursor.h"

namespace toolkit {

namespace {

// Turns mouse drags into a new layout position for the bar, a new size for the host window, or
// both. A press records the anchor point, and moves compute the target from it and from the
// position read at creation or at the last release. The time of the last handled move is shared by
// all bars, which limits how often layout or resizing runs.
constexpr char kAttrResizeHost[] = "resizehostwnd";
constexpr char kAttrVertical[] = "vertical";
constexpr char kAttrMinSize[] = "minsize";
constexpr char kAttrMaxSize[] = "maxsize";

constexpr int64_t kMoveThrottleMs = 30;

// When the last move of any split bar was handled (UI thread only).
std::optional<int64_t> g_lastMoveMs;

}  // namespace

// With no time stored, the next move of any bar is handled at once.
void SSplitBar::ResetThrottle() { g_lastMoveMs.reset(); }

HRESULT SSplitBar::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    const std::string name = ToLower(ToUtf8(wname));
    const std::string value = ToUtf8(wvalue);
    if (name == kAttrResizeHost) {
        resizeHost_ = ctrlattr::ReadInt(wvalue) != 0;
        return AfterAttribute(S_FALSE, loading);
    }
    if (name == kAttrVertical) {
        vertical_ = ctrlattr::ReadInt(wvalue) != 0;
        return AfterAttribute(S_FALSE, loading);
    }
    if (name == kAttrMinSize || name == kAttrMaxSize) {
        (name == kAttrMinSize ? minSize_ : maxSize_) = ctrlattr::ReadInt(wvalue);
        return AfterAttribute(S_FALSE, loading);
    }
    return SWindow::SetAttribute(wname, wvalue, loading);
}

int SSplitBar::ReadPos() const {
    PosItem item;
    // A bar without a layout position at that index counts as being at 0.
    if (!GetLayoutPos(PosIndex(), &item)) return 0;
    return static_cast<int>(item.value);
}

int SSplitBar::OnCreate(void* params) {
    int r = SWindow::OnCreate(params);
    if (r != 0) return r;
    start_ = current_ = ReadPos();
    return 0;
}

bool SSplitBar::OnSetCursor(const CPoint&) {
    SApplication* app = SApplication::getSingletonPtr();
    win::HCURSOR cursor = app ? app->LoadCursor(vertical_ ? win::IDC_SIZEWE : win::IDC_SIZENS) : nullptr;
    if (!cursor) cursor = win::LoadCursor(nullptr, vertical_ ? win::IDC_SIZEWE : win::IDC_SIZENS);
    win::SetCursor(cursor);
    return true;
}

void SSplitBar::OnLButtonDown(unsigned flags, CPoint pt) {
    SWindow::OnLButtonDown(flags, pt);
    press_ = pt;
    dragging_ = true;
}

void SSplitBar::OnLButtonUp(unsigned flags, CPoint pt) {
    SWND self = GetSwnd();
    SWindow::OnLButtonUp(flags, pt);
    // The base handler may have led to the control's destruction, so the handle is looked up
    // before any member is touched.
    if (!SWindow::FromSwnd(self)) return;
    dragging_ = false;
    start_ = current_ = ReadPos();
}

void SSplitBar::OnMouseMove(unsigned flags, CPoint pt) {
    SWindow::OnMouseMove(flags, pt);
    if (!dragging_) return;
    const int64_t now = win::NowMs();
    // A dropped move loses no distance, since the next handled one measures from the press again.
    if (g_lastMoveMs && now - *g_lastMoveMs < kMoveThrottleMs) return;
    g_lastMoveMs = now;
    PosItem item;
    if (!GetLayoutPos(PosIndex(), &item)) return;
    const int dir = item.dir < 0 ? -1 : 1;
    const int delta = vertical_ ? pt.x - press_.x : pt.y - press_.y;
    // A negative direction means the position shrinks as the mouse moves right or down: from 200,
    // a move of 30 gives 170.
    int next = dir * delta + start_;
    SHostWnd* host = GetHostWnd();
    const bool resizing = resizeHost_ && host && !host->IsZoomed();
    // With a negative direction and a resizing host, the stored position stays as it is and only
    // the window's size changes.
    if (!(resizing && dir == -1)) {
        if (next > maxSize_) next = maxSize_;
        if (next < minSize_) next = minSize_;
        // Once held at a limit, further dragging outwards ends here without a relayout.
        if (next == static_cast<int>(item.value)) return;
        item.value = static_cast<float>(next);
        SetLayoutPos(PosIndex(), item);
    }
    // Change since the last handled move, turned back into mouse direction: (170 - 200) * -1 = 30,
    // so the host grows by 30.
    const int change = (next - current_) * dir;
    current_ = next;
    if (resizing) {
        ResizeHost(change);
    } else {
        RequestRelayout();
    }
}

void SSplitBar::ResizeHost(int amount) {
    if (!resizeHost_ || amount == 0) return;
    SHostWnd* host = GetHostWnd();
    if (!host) return;
    CRect rc = host->GetNativeWindowRect();
    int w = rc.Width();
    int h = rc.Height();
    if (vertical_) {
        w += amount;
    } else {
        h += amount;
    }
    // The top left corner stays put; a negative amount shrinks the window.
    host->MoveWindow(rc.left, rc.top, w, h);
}

}  // namespace toolkit
