// Seek slider: part geometry, presses and drags, painting by part.
#include "UI/Controls/SMySliderBar.h"

#include <algorithm>

#include "UI/Controls/ControlAttr.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/SApplication.h"
#include "toolkit/SSysResProvider.h"
#include "toolkit/StrUtil.h"

namespace toolkit {

namespace {

// Converts between a value range and pixels along one axis in both directions: painting and hit
// testing turn the value into part rectangles, while presses and drags turn a mouse offset along
// the rail back into a value. A press takes the capture and records an anchor point with its
// value, moves measure from that anchor, and the release ends the drag and refreshes the hover
// state. The value is stored before the position event goes out, so subscribers read the new one.
constexpr char kAttrThumbSkin[] = "thumbskin";
constexpr char kAttrThumbInRail[] = "thumbinrail";

constexpr int kDesiredLength = 100;

}  // namespace

SMySliderBar::SMySliderBar() {
    GetEventSet()->addEvent(EVT_SLIDER_POS);
    // Without an application object the thumb skin stays null; the thumb then has zero size and is
    // not painted.
    if (SApplication* app = SApplication::getSingletonPtr()) thumbSkin_ = app->GetBuiltinSkin(SKIN_SYS_SLIDER_THUMB);
}

HRESULT SMySliderBar::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    const std::string name = ToLower(ToUtf8(wname));
    const std::string value = ToUtf8(wvalue);
    if (name == kAttrThumbSkin) {
        SApplication* app = SApplication::getSingletonPtr();
        thumbSkin_ = app ? app->GetSkin(value) : nullptr;
        return AfterAttribute(S_OK, loading);
    }
    if (name == kAttrThumbInRail) {
        thumbInRail_ = ctrlattr::ReadInt(wvalue) != 0;
        return AfterAttribute(S_OK, loading);
    }
    return SProgress::SetAttribute(wname, wvalue, loading);
}

void SMySliderBar::OnColorize(COLORREF color) {
    if (bkgndSkin_) bkgndSkin_->OnColorize(color);
    if (posSkin_) posSkin_->OnColorize(color);
    if (thumbSkin_) thumbSkin_->OnColorize(color);
}

CSize SMySliderBar::ThumbSize() const { return thumbSkin_ ? thumbSkin_->GetSkinSize() : CSize(); }

// Ignores both hints: the length is fixed, and the thickness is that of the thicker skin, so
// neither the thumb nor the background is cut.
CSize SMySliderBar::GetDesiredSize(int, int) {
    CSize thumb = ThumbSize();
    CSize bg = bkgndSkin_ ? bkgndSkin_->GetSkinSize() : CSize();
    if (vertical_) return CSize(std::max(thumb.cx, bg.cx), kDesiredLength);
    return CSize(kDesiredLength, std::max(thumb.cy, bg.cy));
}

// The value moves the thumb over the length left beside it. With a client width of 220, a thumb 20
// wide and value 50 in 0 to 100, sel is 50 * 200 / 100 = 100: the thumb covers 100 to 120, the
// selected part ends at its middle, 110, and the rail runs from 10 to 210.
CRect SMySliderBar::GetPartRect(int part) const {
    const CRect c = GetClientRect();
    const CSize thumb = ThumbSize();
    const CSize bg = bkgndSkin_ ? bkgndSkin_->GetSkinSize() : CSize();
    const int n = vertical_ ? c.Height() : c.Width();
    const int t = vertical_ ? thumb.cy : thumb.cx;
    // With no range the thumb stays at the start rather than dividing by zero.
    const int sel =
        max_ == min_ ? 0 : static_cast<int>(static_cast<long long>(value_ - min_) * (n - t) / (max_ - min_));
    int from = 0;
    int to = 0;
    switch (part) {
        case kRail:
            from = t / 2;
            to = n - t / 2;
            break;
        case kSelected:
            from = thumbInRail_ ? 0 : t / 2;
            to = t / 2 + sel;
            break;
        case kThumb:
            from = sel;
            to = sel + t;
            break;
        case kRailBackground:
            from = thumbInRail_ ? 0 : t / 2;
            to = thumbInRail_ ? n : n - t / 2;
            break;
        default:
            return {};
    }
    // Across the axis: the larger of the thumb's and the background's size, and the background's size for every
    // part but the thumb, each centred.
    const int crossThumb = vertical_ ? thumb.cx : thumb.cy;
    const int crossBg = vertical_ ? bg.cx : bg.cy;
    const int across = vertical_ ? c.Width() : c.Height();
    int cross = std::min(across, std::max(crossThumb, crossBg));
    if (part != kThumb) cross = std::min(cross, crossBg);
    const int start = (across - cross) / 2;
    if (vertical_) return CRect(c.left + start, c.top + from, c.left + start + cross, c.top + to);
    return CRect(c.left + from, c.top + start, c.left + to, c.top + start + cross);
}

int SMySliderBar::HitTest(CPoint pt) const {
    // The parts overlap, so the order decides: the thumb lies over the end of the selected part,
    // which in turn lies over the rail.
    for (int part : {kThumb, kSelected, kRail}) {
        if (GetPartRect(part).PtInRect(pt)) return part;
    }
    return kNone;
}

int SMySliderBar::ThumbState() const {
    if (dragging_) return 2;
    if (hoverPart_ == kThumb) return 1;
    return 0;
}

void SMySliderBar::RaisePos() {
    EventSliderPos evt(this, value_);
    FireEvent(evt);
}

void SMySliderBar::OnPaint(IRenderTarget* rt) {
    BeforePaint(rt);
    if (bkgndSkin_) bkgndSkin_->Draw(rt, GetPartRect(kRailBackground), 0);
    // At the minimum the selected part would still reach half a thumb in, so it is left out there.
    if (posSkin_ && value_ != min_) posSkin_->Draw(rt, GetPartRect(kSelected), 0);
    if (thumbSkin_) thumbSkin_->Draw(rt, GetPartRect(kThumb), ThumbState());
    AfterPaint(rt);
}

void SMySliderBar::OnLButtonDown(unsigned, CPoint pt) {
    if (!input_) return;
    SetCapture();
    dragging_ = true;
    // Subscribers hear of the drag before the press changes the value, so they can stop their own
    // position updates first.
    DragNotify(false);
    // A press on the thumb only sets the anchor; the value does not jump to the pointer.
    if (HitTest(pt) == kThumb) {
        press_ = pt;
        pressValue_ = value_;
        Invalidate();
        return;
    }
    const CRect rail = GetPartRect(kRail);
    const int length = vertical_ ? rail.Height() : rail.Width();
    // A rail of no length or a slider without range has no value to point at.
    if (length <= 0 || max_ == min_) {
        press_ = pt;
        pressValue_ = value_;
        return;
    }
    const int offset = vertical_ ? pt.y - rail.top : pt.x - rail.left;
    // The range counts max - min + 1 values, each with an equal share of the rail. For 0 to 100 on
    // a rail of 200 pixels, offset 100 gives 101 * 100 / 200 = 50.
    long long v = static_cast<long long>(offset) * (static_cast<long long>(max_) - min_ + 1) / length + min_;
    // The rail's far end would give max + 1: presses are held to the range as drags are.
    v = std::clamp<long long>(v, std::min(min_, max_), std::max(min_, max_));
    SetValue(static_cast<int>(v));
    Invalidate();
    press_ = pt;
    // Read back after SetValue, so that the drag continues from the value actually stored.
    pressValue_ = value_;
    RaisePos();
}

void SMySliderBar::OnMouseMove(unsigned, CPoint pt) {
    if (!input_) return;
    if (!dragging_) {
        int part = HitTest(pt);
        // Only entering or leaving the thumb changes its look; moves between other parts need no
        // repaint.
        if (part != hoverPart_ && (part == kThumb || hoverPart_ == kThumb)) {
            hoverPart_ = part;
            InvalidateRect(GetPartRect(kThumb));
        }
        return;
    }
    const CRect rail = GetPartRect(kRail);
    const int length = vertical_ ? rail.Height() : rail.Width();
    if (length <= 0) return;
    const int moved = vertical_ ? pt.y - press_.y : pt.x - press_.x;
    // Measured from the press and not from the last move, so rounding does not add up over a long
    // drag. For 0 to 100 on 200 pixels, 20 pixels to the right add 101 * 20 / 200 = 10.
    long long v = pressValue_ + (static_cast<long long>(max_) - min_ + 1) * moved / length;
    v = std::clamp<long long>(v, std::min(min_, max_), std::max(min_, max_));
    // Moves too short to change the value raise no event.
    if (v == value_) return;
    value_ = static_cast<int>(v);
    Invalidate();
    RaisePos();
}

void SMySliderBar::OnLButtonUp(unsigned flags, CPoint pt) {
    ReleaseCapture();
    if (dragging_) {
        dragging_ = false;
        InvalidateRect(GetPartRect(kThumb));
    }
    // With dragging_ already cleared, this call takes the hover branch: it updates the thumb's
    // look for the release point and leaves the value alone.
    OnMouseMove(flags, pt);
    DragNotify(true);
}

void SMySliderBar::OnMouseLeave() {
    // During a drag the pointer may leave the control while the thumb keeps its drag state.
    if (dragging_ || hoverPart_ != kThumb) return;
    InvalidateRect(GetPartRect(kThumb));
    Invalidate();
    hoverPart_ = kNone;
}

}  // namespace toolkit
