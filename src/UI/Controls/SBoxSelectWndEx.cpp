// The share frame: corner handles, the ratio-range rule of a drag, the proposal events and the blinking marks.
#include "UI/Controls/SBoxSelectWndEx.h"

#include <cmath>
#include <cstdlib>

#include "UI/Controls/ControlAttr.h"
#include "UI/Controls/EventDragSelectedBox.h"
#include "UI/Controls/EventDragSelectedBoxAfter.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/KeyState.h"
#include "toolkit/StrUtil.h"

using toolkit::CPoint;
using toolkit::CRect;
using toolkit::CSize;
using toolkit::HRESULT;

namespace {

// Draws a red frame around the control and turns mouse drags into new positions for the control
// itself. OnLButtonDown records the anchor and the corner hit, HandleMove computes a box within
// the ratio range a_:b_ to c_:d_, and TryBox offers it to subscribers before moving the control.
// SetBoxSize sets that range and uses the same TryBox path, so its boxes can be corrected or
// refused too. A timer swaps the colour of the corner marks; it is stopped by a press on a corner
// and started again on release.
constexpr char kAttrDrag[] = "drag";

constexpr char kMarkTimer = 1;
constexpr unsigned kMarkPeriodMs = 200;
constexpr int kFrameWidth = 3;
constexpr int kCorner = 10;  // corner squares (handles and marks)
constexpr int kStep = 3;     // marks sit this far inside the frame
constexpr int kDeadZone = 5;
constexpr int kMinBoxHeight = 90;

const toolkit::COLORREF kFrameColor = toolkit::RGBA(255, 0, 0, 255);
const toolkit::COLORREF kMarkHole = toolkit::RGBA(0, 0, 0, 1);

CRect Normalised(const CRect& rc) {
    return CRect(std::min(rc.left, rc.right), std::min(rc.top, rc.bottom), std::max(rc.left, rc.right),
                 std::max(rc.top, rc.bottom));
}

// The four corner squares of a rectangle with their inward steps: top-left, top-right, bottom-left, bottom-right.
struct Corner {
    CRect square;
    int sx;
    int sy;
};

// The steps point inwards, so their signs differ per corner: for (0,0,200,100) the last square is
// (190,90,200,100) with steps of -3 and -3. HitCorner relies on this order for its actions and
// cursors.
void Corners(const CRect& r, Corner out[4]) {
    out[0] = {CRect(r.left, r.top, r.left + kCorner, r.top + kCorner), kStep, kStep};
    out[1] = {CRect(r.right - kCorner, r.top, r.right, r.top + kCorner), -kStep, kStep};
    out[2] = {CRect(r.left, r.bottom - kCorner, r.left + kCorner, r.bottom), kStep, -kStep};
    out[3] = {CRect(r.right - kCorner, r.bottom - kCorner, r.right, r.bottom), -kStep, -kStep};
}

}  // namespace

SBoxSelectWndEx::SBoxSelectWndEx()
    : marks_{toolkit::RGBA(0, 0, 0, 255), toolkit::RGBA(255, 255, 0, 255)},
      cursorSizeAll_(win::LoadCursor(nullptr, win::IDC_SIZEALL)),
      cursorNESW_(win::LoadCursor(nullptr, win::IDC_SIZENESW)),
      cursorNS_(win::LoadCursor(nullptr, win::IDC_SIZENS)),
      cursorNWSE_(win::LoadCursor(nullptr, win::IDC_SIZENWSE)),
      cursorWE_(win::LoadCursor(nullptr, win::IDC_SIZEWE)),
      cursorUpArrow_(win::LoadCursor(nullptr, win::IDC_UPARROW)),
      defaultCursor_(win::GetCursor()) {
    // Both events are registered at construction, before TryBox can fire them.
    GetEventSet()->addEvent(EVT_DRAG_SELECTED_BOX);
    GetEventSet()->addEvent(EVT_DRAG_SELECTED_BOX_AFTER);
}

HRESULT SBoxSelectWndEx::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    const std::string name = toolkit::ToLower(toolkit::ToUtf8(wname));
    if (name == kAttrDrag) {
        // Zero removes the marks and the corner hits; the red frame is still painted.
        drag_ = ctrlattr::ReadInt(wvalue);
        return AfterAttribute(toolkit::S_FALSE, loading);
    }
    return SWindow::SetAttribute(wname, wvalue, loading);
}

int SBoxSelectWndEx::OnCreate(void* params) {
    int r = SWindow::OnCreate(params);
    // A failed base creation is passed on before the timer is started.
    if (r != 0) return r;
    SetTimer(kMarkTimer, kMarkPeriodMs);
    return 0;
}

void SBoxSelectWndEx::OnTimer(char id) {
    if (id != kMarkTimer) return;
    // Flips between 0 and 1, the two entries of marks_.
    markIndex_ = 1 - markIndex_;
    Invalidate();
}

// Each mark is a corner square shifted inwards once, with its overlap with a second shift painted
// over. At the top left of a frame at (0,0), the mark is (3,3,13,13) and the overlap (6,6,13,13),
// so an L 3 pixels thick keeps the mark colour.
void SBoxSelectWndEx::OnPaint(toolkit::IRenderTarget* rt) {
    const CRect r = GetWindowRect();
    rt->FillSolidRect(CRect(r.left, r.top, r.left + kFrameWidth, r.bottom), kFrameColor);
    rt->FillSolidRect(CRect(r.left, r.top, r.right, r.top + kFrameWidth), kFrameColor);
    rt->FillSolidRect(CRect(r.right - kFrameWidth, r.top, r.right, r.bottom), kFrameColor);
    rt->FillSolidRect(CRect(r.left, r.bottom - kFrameWidth, r.right, r.bottom), kFrameColor);
    if (drag_ == 0) return;
    Corner corners[4];
    Corners(r, corners);
    for (const Corner& c : corners) {
        CRect once = c.square;
        once.OffsetRect(c.sx, c.sy);
        CRect twice = c.square;
        twice.OffsetRect(2 * c.sx, 2 * c.sy);
        rt->FillSolidRect(once, marks_[markIndex_]);
        CRect hole = once.Intersect(twice);
        if (!hole.IsRectEmpty()) rt->FillSolidRect(hole, kMarkHole);
    }
}

// Tests the unshifted corner squares, not the marks as painted. On a miss *cursor is left alone,
// so callers set it to the default first; a null cursor is allowed.
SBoxSelectWndEx::Action SBoxSelectWndEx::HitCorner(CPoint pt, win::HCURSOR* cursor) const {
    if (drag_ == 0) return Action::None;
    Corner corners[4];
    Corners(GetWindowRect(), corners);
    static const Action kActions[4] = {Action::TopLeft, Action::TopRight, Action::BottomLeft, Action::BottomRight};
    for (int i = 0; i < 4; ++i) {
        if (!corners[i].square.PtInRect(pt)) continue;
        if (cursor) *cursor = (i == 0 || i == 3) ? cursorNWSE_ : cursorNESW_;
        return kActions[i];
    }
    return Action::None;
}

void SBoxSelectWndEx::SetHostCursor(win::HCURSOR cursor) { win::SetCursor(cursor); }

bool SBoxSelectWndEx::OnSetCursor(const CPoint& pt) {
    win::HCURSOR cursor = defaultCursor_;
    HitCorner(pt, &cursor);
    SetHostCursor(cursor);
    return true;
}

void SBoxSelectWndEx::OnLButtonDown(unsigned, CPoint pt) {
    anchor_ = pt;
    win::HCURSOR cursor = defaultCursor_;
    Action hit = HitCorner(pt, &cursor);
    if (hit == Action::None) {
        action_ = Action::None;
        SetHostCursor(defaultCursor_);
        return;
    }
    // Stops the blinking during the drag; OnLButtonUp starts the timer again.
    KillTimer(kMarkTimer);
    SetHostCursor(cursor);
    // With the capture, moves keep arriving after the pointer leaves the control, which an
    // enlarging drag needs.
    SetCapture();
    action_ = hit;
}

void SBoxSelectWndEx::OnLButtonUp(unsigned, CPoint) {
    SetHostCursor(defaultCursor_);
    ReleaseCapture();
    action_ = Action::None;
    SetTimer(kMarkTimer, kMarkPeriodMs);
}

void SBoxSelectWndEx::OnMouseMove(unsigned, CPoint pt) { HandleMove(pt); }

// Until the pointer is more than 5 pixels from anchor_ on some axis, this just updates the cursor.
// The first move of a corner drag changes the anchor and runs the method again; later moves go
// straight to the ratio rules.
void SBoxSelectWndEx::HandleMove(CPoint pt) {
    const bool buttonDown = toolkit::GetKeyState(toolkit::VK_LBUTTON) < 0;
    if (!buttonDown || (std::abs(pt.x - anchor_.x) <= kDeadZone && std::abs(pt.y - anchor_.y) <= kDeadZone)) {
        OnSetCursor(pt);
        return;
    }
    if (action_ != Action::None) {
        // A corner drag: from now on the opposite corner of the frame is the anchor.
        const CRect r = GetWindowRect();
        const bool left = action_ == Action::TopLeft || action_ == Action::BottomLeft;
        const bool top = action_ == Action::TopLeft || action_ == Action::TopRight;
        SetCapture();
        // Must be cleared before the call below, or the method would call itself without end. It
        // also keeps the anchor fixed while the control changes size under the pointer.
        action_ = Action::None;
        anchor_ = CPoint(left ? r.right : r.left, top ? r.bottom : r.top);
        HandleMove(pt);
        return;
    }
    const int dx = pt.x - anchor_.x;
    const int dy = pt.y - anchor_.y;
    int w = dx;
    int h = dy;
    // With the default terms both ends of the range are 16:9, so this is a fixed ratio. A drag of
    // (100,180) is too narrow: k is 20, taken from the height, and the box is 320 by 180. A drag
    // of (320,100) is too wide and gives the same box, with k taken from the width.
    if (std::abs(dx) * b_ < std::abs(dy) * a_) {
        int k = static_cast<int>(std::floor(static_cast<double>(dy) / b_));
        h = k * b_;
        w = std::abs(k) * a_;
        if (dx <= 0) w = -w;
    } else if (std::abs(dy) * c_ < std::abs(dx) * d_) {
        int k = static_cast<int>(std::floor(static_cast<double>(dx) / c_));
        w = k * c_;
        h = std::abs(k) * d_;
        if (dy <= 0) h = -h;
    }
    TryBox(anchor_.x, anchor_.y, anchor_.x + w, anchor_.y + h);
}

bool SBoxSelectWndEx::TryBox(const CRect& rc) {
    EventDragSelectedBox evt(this, Normalised(rc));
    FireEvent(evt);
    // The rectangle is read back after the event, since subscribers may have changed it. Leaving
    // it lower than 90 pixels is how they veto: at 16:9, an unchanged 144 by 81 is refused and 160
    // by 90 passes.
    const CRect box = evt.rc;
    if (box.Height() < kMinBoxHeight) return false;
    Move(box);
    RequestRelayout();
    // Fired after the move, with the rectangle really used, so subscribers see the final box and
    // not the proposal.
    EventDragSelectedBoxAfter after(this, box);
    FireEvent(after);
    return true;
}

bool SBoxSelectWndEx::TryBox(int left, int top, int right, int bottom) {
    return TryBox(CRect(left, top, right, bottom));
}

void SBoxSelectWndEx::SetBoxSize(const CSize& source, const CSize& box) {
    // A ratio with a zero term would divide by zero in every later drag.
    if (source.cx <= 0 || source.cy <= 0 || box.cx <= 0 || box.cy <= 0) return;
    // The new range is stored before a box is tried, so it governs later drags even if no box is
    // accepted here.
    a_ = source.cx;
    b_ = source.cy;
    c_ = box.cx;
    d_ = box.cy;
    const CRect r = GetWindowRect();
    double area = static_cast<double>(r.Width()) * r.Height();
    // Picks the smallest multiple whose area is at least the present one. A control of 400 by 300
    // and a source of 16 by 9 give sqrt(120000 / 144), about 28.9, so k is 29 and the first try is
    // 464 by 261.
    int k = static_cast<int>(std::ceil(std::sqrt(area / (static_cast<double>(source.cx) * source.cy))));
    // An empty control has area 0 and would give k = 0, a box without size.
    if (k < 1) k = 1;
    const CRect limit = GetParent() ? GetParent()->GetClientRect() : r;
    // Stops once the box would no longer fit the parent: a subscriber that vetoes everything cannot hang us.
    while (static_cast<long long>(k) * source.cx <= limit.Width() &&
           static_cast<long long>(k) * source.cy <= limit.Height()) {
        if (TryBox(r.left, r.top, r.left + k * source.cx, r.top + k * source.cy)) return;
        ++k;
    }
}
