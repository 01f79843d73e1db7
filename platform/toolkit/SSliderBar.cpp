// Stock slider: geometry, presses and drags, painting.
#include "toolkit/SSliderBar.h"

#include <algorithm>
#include <cstdint>

#include "toolkit/Events.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/SApplication.h"
#include "toolkit/SSysResProvider.h"
#include "toolkit/StrUtil.h"

namespace toolkit {

namespace {

// Turns mouse positions into values and values into a thumb position, along the x axis or, when
// vertical, the y axis. GetThumbRect maps value_ to the thumb's place and ValueAt maps a point
// back; both work on the client length less the thumb's length. A press sets dragging_ and grip_,
// moves use them until the release, and each new value goes through MoveTo, which fires the event.
// Painting reads the same thumb rectangle, so picture and hit test agree.
constexpr char kAttrThumbSkin[] = "thumbskin";
constexpr int kDesiredLength = 100;
constexpr int kRailThickness = 4;

}  // namespace

SSliderBar::SSliderBar() {
    GetEventSet()->addEvent(EVT_SLIDER_POS);
    if (SApplication* app = SApplication::getSingletonPtr()) {
        thumbSkin_ = app->GetBuiltinSkin(SKIN_SYS_SLIDER_THUMB);
        bkgndSkin_ = app->GetBuiltinSkin(SKIN_SYS_SLIDER_RAIL);
        posSkin_ = app->GetBuiltinSkin(SKIN_SYS_SLIDER_POS);
    }
}

HRESULT SSliderBar::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    // The name is compared in lower case. An unknown skin fails the attribute and leaves the
    // present thumb in place.
    if (ToLower(ToUtf8(wname)) == kAttrThumbSkin) {
        SApplication* app = SApplication::getSingletonPtr();
        auto skin = app ? app->GetSkin(ToUtf8(wvalue)) : nullptr;
        if (!skin) return E_FAIL;
        thumbSkin_ = skin;
        return AfterAttribute(S_OK, loading);
    }
    return SProgress::SetAttribute(wname, wvalue, loading);
}

// Without a thumb skin the geometry still works, with a thumb of 14 by 14.
CSize SSliderBar::ThumbSize() const { return thumbSkin_ ? thumbSkin_->GetSkinSize() : CSize(14, 14); }

CSize SSliderBar::GetDesiredSize(int, int) {
    CSize thumb = ThumbSize();
    if (vertical_) return CSize(thumb.cx, kDesiredLength);
    return CSize(kDesiredLength, thumb.cy);
}

CRect SSliderBar::GetThumbRect() const {
    const CRect c = GetClientRect();
    const CSize t = ThumbSize();
    const int64_t n = vertical_ ? c.Height() : c.Width();
    const int64_t len = vertical_ ? t.cy : t.cx;
    // 64-bit throughout: a range as wide as int's, or a huge control, never wraps. A slider without range keeps the
    // thumb at the start instead of dividing by zero.
    const int64_t range = int64_t{max_} - min_;
    // Each factor is below 2^33, so the product needs more than 64 bits.
    const int64_t off = range == 0 ? 0
                                   : static_cast<int64_t>(static_cast<__int128>(int64_t{value_} - min_) *
                                                          std::max<int64_t>(0, n - len) / range);
    if (vertical_) {
        const int x = SaturateInt(c.left + (int64_t{c.Width()} - t.cx) / 2);
        // Only the offset depends on the value: with range 0..10, client width 114 and thumb width
        // 14, value 3 gives 3 * 100 / 10 = 30.
        const int top = SaturateInt(c.top + off);
        return CRect(x, top, SaturateInt(int64_t{x} + t.cx), SaturateInt(int64_t{top} + t.cy));
    }
    const int y = SaturateInt(c.top + (int64_t{c.Height()} - t.cy) / 2);
    const int left = SaturateInt(c.left + off);
    return CRect(left, y, SaturateInt(int64_t{left} + t.cx), SaturateInt(int64_t{y} + t.cy));
}

int SSliderBar::ValueAt(CPoint pt) const {
    const CRect c = GetClientRect();
    const CSize t = ThumbSize();
    const int64_t n = vertical_ ? c.Height() : c.Width();
    const int64_t len = vertical_ ? t.cy : t.cx;
    const int64_t span = n - len;
    const int64_t range = int64_t{max_} - min_;
    // With no room to travel or no range, a point says nothing about the value, so the present one
    // is kept and the division below never meets zero.
    if (span <= 0 || range == 0) return value_;
    // Half the thumb is taken off, so that the thumb's centre, not its edge, lands on the point.
    const int64_t centre = (vertical_ ? int64_t{pt.y} - c.top : int64_t{pt.x} - c.left) - len / 2;
    // |centre|, span and |range| are each below 2^33: the product needs more than 64 bits.
    const __int128 v = min_ + (static_cast<__int128>(centre) * range + span / 2) / span;
    // Points beyond the ends give the end values. The bounds are ordered first because std::clamp
    // needs the lower one first and max_ may be below min_.
    return static_cast<int>(std::clamp<__int128>(v, std::min(min_, max_), std::max(min_, max_)));
}

void SSliderBar::MoveTo(int value) {
    // SetValue answers false when the value stays the same, so a drag within one step fires no
    // event.
    if (!SetValue(value)) return;
    EventSliderPos evt(this, value_);
    FireEvent(evt);
}

void SSliderBar::OnPaint(IRenderTarget* rt) {
    const CRect c = GetClientRect();
    const CRect thumb = GetThumbRect();
    CRect rail = c;
    if (vertical_) {
        rail.left = SaturateInt(c.left + (int64_t{c.Width()} - kRailThickness) / 2);
        rail.right = SaturateInt(int64_t{rail.left} + kRailThickness);
    } else {
        rail.top = SaturateInt(c.top + (int64_t{c.Height()} - kRailThickness) / 2);
        rail.bottom = SaturateInt(int64_t{rail.top} + kRailThickness);
    }
    // Drawing order matters: the filled part covers the rail and the thumb covers both.
    if (bkgndSkin_) bkgndSkin_->Draw(rt, rail, 0);
    // The part past the thumb (below it when vertical, left of it when horizontal) is the filled part.
    CRect pos = rail;
    if (vertical_) {
        pos.top = thumb.CenterPoint().y;
    } else {
        pos.right = thumb.CenterPoint().x;
    }
    if (posSkin_ && !pos.IsRectEmpty()) posSkin_->Draw(rt, pos, 0);
    if (thumbSkin_) thumbSkin_->Draw(rt, thumb, dragging_ ? 2 : 0);
}

void SSliderBar::OnLButtonDown(unsigned, CPoint pt) {
    SetCapture();
    dragging_ = true;
    const CRect thumb = GetThumbRect();
    if (thumb.PtInRect(pt)) {
        // A press on the thumb changes no value. It keeps the distance from the centre, which
        // OnMouseMove takes off again, so the thumb does not jump: centre 37 pressed at 40 gives
        // grip 3.
        grip_ = SaturateInt(vertical_ ? int64_t{pt.y} - thumb.CenterPoint().y : int64_t{pt.x} - thumb.CenterPoint().x);
        Invalidate();
        return;
    }
    grip_ = 0;
    MoveTo(ValueAt(pt));
    // Needed even when the value did not change, since dragging_ alone changes how the thumb is
    // drawn.
    Invalidate();
}

void SSliderBar::OnMouseMove(unsigned, CPoint pt) {
    if (!dragging_) return;
    if (vertical_) {
        pt.y = SaturateInt(int64_t{pt.y} - grip_);
    } else {
        pt.x = SaturateInt(int64_t{pt.x} - grip_);
    }
    MoveTo(ValueAt(pt));
}

void SSliderBar::OnLButtonUp(unsigned flags, CPoint pt) {
    if (!dragging_) return;
    // The release point counts as a last move; it must run before dragging_ is cleared, or
    // OnMouseMove would ignore it.
    OnMouseMove(flags, pt);
    dragging_ = false;
    ReleaseCapture();
    Invalidate();
}

}  // namespace toolkit
