// The dial progress control.
#include "UI/Controls/SClockProgress.h"

#include <algorithm>
#include <cstdint>

#include "UI/Controls/ControlAttr.h"
#include "toolkit/SApplication.h"

using namespace toolkit;

namespace {
// Shows a value between two limits as a turned hand on a dial picture and as an arc around it.
// Attributes fill in the limits, the value and the two pictures; OnPaint composes dial and hand
// off screen, draws the result into the window rectangle and adds the arc on top. Hand and arc
// both take their position from Fraction200, so they stay in step.
const char kAttrColorBrush[] = "colorbrush";
const char kAttrMin[] = "min";
const char kAttrMax[] = "max";
const char kAttrValue[] = "value";
const char kAttrDial[] = "dial";
const char kAttrHand[] = "hand";
constexpr int kHandOffset = 43;    // the hand picture's corner from the dial's corner
constexpr float kArcStart = -190;  // degrees, clockwise from three o'clock
constexpr float kSpan = 200;
constexpr float kArcWidth = 10;

// value - min over the range in 200ths, the value clamped into the range; 0 for an empty range.
double Fraction200(int value, int min, int max) {
    // Avoids dividing by zero when the limits are equal.
    if (max == min) return 0;
    const int64_t lo = std::min(min, max), hi = std::max(min, max);
    const int64_t v = std::clamp<int64_t>(value, lo, hi);
    // Works for reversed limits as well: with min 100, max 0 and value 25 it is -75 * 200 / -100 =
    // 150. The 64-bit values keep the subtraction from overflowing.
    return static_cast<double>(v - min) * kSpan / (static_cast<double>(max) - min);
}
}  // namespace

HRESULT SClockProgress::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    const std::string name = ctrlattr::Name(wname);
    if (name == kAttrColorBrush) {
        COLORREF c = 0;
        if (!ctrlattr::ReadColor(wvalue, &c)) return E_FAIL;
        colorBrush_ = c;
        return AfterAttribute(S_FALSE, loading);
    }
    if (name == kAttrMin || name == kAttrMax || name == kAttrValue) {
        (name == kAttrMin ? min_ : name == kAttrMax ? max_ : value_) = ctrlattr::ReadInt(wvalue);
        return AfterAttribute(S_FALSE, loading);
    }
    if (name == kAttrDial || name == kAttrHand) {
        SApplication* app = SApplication::getSingletonPtr();
        std::shared_ptr<IBitmap> picture = app ? app->LoadImage(ctrlattr::Value(wvalue)) : nullptr;
        // A picture that fails to load leaves the previous one in place.
        if (!picture) return E_FAIL;
        (name == kAttrDial ? dial_ : hand_) = std::move(picture);
        return AfterAttribute(S_OK, loading);
    }
    return SWindow::SetAttribute(wname, wvalue, loading);
}

void SClockProgress::OnInitFinished(const pugi::xml_node& node) {
    SWindow::OnInitFinished(node);
    Invalidate();
}

// Runs from -10 to 190 degrees; halfway through the range it is 90.
float SClockProgress::HandAngle() const { return static_cast<float>(Fraction200(value_, min_, max_)) - 10.0f; }

// The fraction is cut to whole degrees, so 1 in a range of 0 to 1000 gives 0 and no arc.
int SClockProgress::ArcSweep() const { return static_cast<int>(Fraction200(value_, min_, max_)); }

void SClockProgress::OnPaint(IRenderTarget* rt) {
    // Both pictures are needed.
    if (!dial_ || !hand_) return;
    SApplication* app = SApplication::getSingletonPtr();
    IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
    if (!factory) return;
    const int W = dial_->Width(), H = dial_->Height();
    std::unique_ptr<IRenderTarget> work = factory->CreateRenderTarget(W, H);
    if (!work) return;
    work->DrawBitmap(CRect(0, 0, W, H), dial_.get(), CRect(0, 0, W, H));
    work->Save();
    // Moving the origin to the dial's centre and back makes the hand turn about that centre
    // instead of the top-left corner.
    work->Translate(static_cast<float>(W / 2), static_cast<float>(H / 2));
    work->Rotate(HandAngle());
    work->Translate(static_cast<float>(-(W / 2)), static_cast<float>(-(H / 2)));
    work->DrawBitmap(CRect(CPoint(kHandOffset, kHandOffset), hand_->Size()), hand_.get(),
                     CRect(CPoint(0, 0), hand_->Size()));
    work->Restore();
    std::shared_ptr<IBitmap> face = work->Snapshot();
    const CRect rc = GetWindowRect();
    if (face) rt->DrawBitmap(rc, face.get(), CRect(0, 0, W, H));
    const int sweep = ArcSweep();
    if (sweep <= 0) return;
    PenDesc pen;
    pen.color = colorBrush_;
    pen.width = kArcWidth;
    pen.roundCap = true;
    // The inset of 5 is half the pen width, so the stroke's outer edge meets the window rectangle.
    rt->DrawArc(CRect(rc.left + 5, rc.top + 5, rc.right - 5, rc.bottom - 5), kArcStart, static_cast<float>(sweep), pen);
}
