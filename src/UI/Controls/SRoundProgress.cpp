// The pie progress control.
#include "UI/Controls/SRoundProgress.h"

#include <algorithm>
#include <cstdint>

#include "UI/Controls/ControlAttr.h"
#include "base/StrUtil.h"
#include "toolkit/IRenderTarget.h"

using namespace toolkit;

namespace {
// Draws a value within a range as two pie sectors that together make a full circle, with the
// percentage on top if asked. Attributes and the setter only store numbers and colours; angle and
// percentage are worked out anew at each paint through one scaling function, so the two agree.
const char kAttrColorCircle[] = "colorcircle";
const char kAttrColorFill[] = "colorfill";
const char kAttrMin[] = "min";
const char kAttrMax[] = "max";
const char kAttrValue[] = "value";
const char kAttrShowPercent[] = "showpercent";
const wchar_t kPercentFormat[] = L"%d%%";

// value - min over the range, scaled; 0 for an empty range, the value clamped into the range.
int Scaled(int value, int min, int max, int scale) {
    // Guards the division below.
    if (max == min) return 0;
    const int64_t lo = std::min(min, max), hi = std::max(min, max);
    const int64_t v = std::clamp<int64_t>(value, lo, hi);
    // Multiplies in 64 bits before dividing and drops the fraction: 1 in 0 to 3 gives 33 percent
    // and 120 degrees. A reversed range works too, as both signs cancel: 75 in 100 to 0 gives -25
    // * 100 / -100 = 25.
    return static_cast<int>((v - min) * scale / (static_cast<int64_t>(max) - min));
}
}  // namespace

HRESULT SRoundProgress::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    const std::string name = ctrlattr::Name(wname);
    if (name == kAttrColorCircle || name == kAttrColorFill) {
        COLORREF c = 0;
        // A colour that cannot be read leaves the current one in place.
        if (!ctrlattr::ReadColor(wvalue, &c)) return E_FAIL;
        (name == kAttrColorCircle ? colorCircle_ : colorFill_) = c;
        return AfterAttribute(S_FALSE, loading);
    }
    if (name == kAttrMin || name == kAttrMax || name == kAttrValue) {
        const int v = ctrlattr::ReadInt(wvalue);
        // A "value" set this way is not clamped.
        (name == kAttrMin ? min_ : name == kAttrMax ? max_ : value_) = v;
        return AfterAttribute(S_FALSE, loading);
    }
    if (name == kAttrShowPercent) {
        showPercent_ = ctrlattr::ReadInt(wvalue) != 0;
        return AfterAttribute(S_FALSE, loading);
    }
    return SWindow::SetAttribute(wname, wvalue, loading);
}

void SRoundProgress::SetValue(int value) {
    // The bounds are sorted first because std::clamp requires low <= high.
    value_ = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
    Invalidate();
}

int SRoundProgress::Angle() const { return Scaled(value_, min_, max_, 360); }

int SRoundProgress::Percent() const { return Scaled(value_, min_, max_, 100); }

void SRoundProgress::OnPaint(IRenderTarget* rt) {
    const CRect rc = GetWindowRect();
    const int angle = Angle();
    // Sectors of zero sweep are skipped. At 25 percent the angle is 90: the rest runs from 0
    // degrees over 270, the done part from -90 over 90.
    if (360 - angle > 0) rt->FillPie(rc, static_cast<float>(angle - 90), static_cast<float>(360 - angle), colorCircle_);
    if (angle > 0) rt->FillPie(rc, -90.0f, static_cast<float>(angle), colorFill_);
    if (!showPercent_) return;
    BeforePaint(rt);
    const std::wstring text = base::WStrFormat(kPercentFormat, Percent());
    const CSize extent = rt->MeasureText(text);
    const int d = std::min(rc.Width(), rc.Height());
    // The text is centred in a square on the shorter side, set at the window's top left. In a
    // window of 80 by 60 with text 20 high, the box is 60 wide and spans 20 to 40 from the top.
    CRect box(rc.left, rc.top + (d - extent.cy) / 2, rc.left + d, rc.top + (d - extent.cy) / 2 + extent.cy);
    rt->DrawText(text, &box, DT_CENTER | DT_SINGLELINE);
    AfterPaint(rt);
}
