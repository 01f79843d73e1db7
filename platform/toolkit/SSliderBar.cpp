// Stock slider: geometry, presses and drags, painting.
#include "toolkit/SSliderBar.h"

#include <algorithm>

#include "toolkit/Events.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/SApplication.h"
#include "toolkit/SSysResProvider.h"
#include "toolkit/StrUtil.h"

namespace toolkit {

namespace {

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
    if (ToLower(ToUtf8(wname)) == kAttrThumbSkin) {
        SApplication* app = SApplication::getSingletonPtr();
        auto skin = app ? app->GetSkin(ToUtf8(wvalue)) : nullptr;
        if (!skin) return E_FAIL;
        thumbSkin_ = skin;
        return AfterAttribute(S_OK, loading);
    }
    return SProgress::SetAttribute(wname, wvalue, loading);
}

CSize SSliderBar::ThumbSize() const { return thumbSkin_ ? thumbSkin_->GetSkinSize() : CSize(14, 14); }

CSize SSliderBar::GetDesiredSize(int, int) {
    CSize thumb = ThumbSize();
    if (vertical_) return CSize(thumb.cx, kDesiredLength);
    return CSize(kDesiredLength, thumb.cy);
}

CRect SSliderBar::GetThumbRect() const {
    const CRect c = GetClientRect();
    const CSize t = ThumbSize();
    const int n = vertical_ ? c.Height() : c.Width();
    const int len = vertical_ ? t.cy : t.cx;
    // A slider without range keeps the thumb at the start instead of dividing by zero.
    const int off =
        max_ == min_ ? 0
                     : static_cast<int>(static_cast<long long>(value_ - min_) * std::max(0, n - len) / (max_ - min_));
    if (vertical_) {
        const int x = c.left + (c.Width() - t.cx) / 2;
        return CRect(x, c.top + off, x + t.cx, c.top + off + t.cy);
    }
    const int y = c.top + (c.Height() - t.cy) / 2;
    return CRect(c.left + off, y, c.left + off + t.cx, y + t.cy);
}

int SSliderBar::ValueAt(CPoint pt) const {
    const CRect c = GetClientRect();
    const CSize t = ThumbSize();
    const int n = vertical_ ? c.Height() : c.Width();
    const int len = vertical_ ? t.cy : t.cx;
    const int span = n - len;
    if (span <= 0 || max_ == min_) return value_;
    const int centre = (vertical_ ? pt.y - c.top : pt.x - c.left) - len / 2;
    long long v = min_ + (static_cast<long long>(centre) * (max_ - min_) + span / 2) / span;
    return static_cast<int>(std::clamp<long long>(v, std::min(min_, max_), std::max(min_, max_)));
}

void SSliderBar::MoveTo(int value) {
    if (!SetValue(value)) return;
    EventSliderPos evt(this, value_);
    FireEvent(evt);
}

void SSliderBar::OnPaint(IRenderTarget* rt) {
    const CRect c = GetClientRect();
    const CRect thumb = GetThumbRect();
    CRect rail = c;
    if (vertical_) {
        rail.left = c.left + (c.Width() - kRailThickness) / 2;
        rail.right = rail.left + kRailThickness;
    } else {
        rail.top = c.top + (c.Height() - kRailThickness) / 2;
        rail.bottom = rail.top + kRailThickness;
    }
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
        grip_ = vertical_ ? pt.y - thumb.CenterPoint().y : pt.x - thumb.CenterPoint().x;
        Invalidate();
        return;
    }
    grip_ = 0;
    MoveTo(ValueAt(pt));
    Invalidate();
}

void SSliderBar::OnMouseMove(unsigned, CPoint pt) {
    if (!dragging_) return;
    if (vertical_) {
        pt.y -= grip_;
    } else {
        pt.x -= grip_;
    }
    MoveTo(ValueAt(pt));
}

void SSliderBar::OnLButtonUp(unsigned flags, CPoint pt) {
    if (!dragging_) return;
    OnMouseMove(flags, pt);
    dragging_ = false;
    ReleaseCapture();
    Invalidate();
}

}  // namespace toolkit
