// The width-truncated static text.
#include "UI/Controls/SPlaceStatic.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "UI/Controls/ControlAttr.h"
#include "base/StrUtil.h"
#include "toolkit/SApplication.h"

namespace toolkit {

namespace {
// Cuts a text to a pixel budget before it becomes the window text, so the window holds the
// shortened string and not the full one. The budget comes from the attribute or is taken once from
// the laid-out width and then kept. The cut is found by measuring prefixes on a scratch render
// target in the control's font size.
const char kAttrTruncPix[] = "truncpix";
const wchar_t kEllipsis[] = L"...";
const wchar_t kMeasureChar[] = L"你";
// Height -S, weight 400, GB2312 character set, ClearType quality.
const char kFontFormat[] = "face:微软雅黑,height:-%d,weight:400,charset:134,quality:5";
constexpr int kBudgetMargin = 10;
}  // namespace

HRESULT SPlaceStatic::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    if (ctrlattr::Name(wname) == kAttrTruncPix) {
        truncPix_ = ctrlattr::ReadDecimal(wvalue);
        return AfterAttribute(S_OK, loading);
    }
    return SStatic::SetAttribute(wname, wvalue, loading);
}

void SPlaceStatic::SetWindowText(const std::wstring& text) {
    // An empty text needs no measuring and leaves the budget unset.
    if (text.empty()) return SWindow::SetWindowText(text);
    // The window's width - 10 becomes the budget once it is positive (the window laid out).
    if (truncPix_ < 1 && GetWindowRect().Width() - kBudgetMargin > 0)
        truncPix_ = GetWindowRect().Width() - kBudgetMargin;
    const std::wstring fit = FitText(text, truncPix_, std::abs(GetStyle().font.size));
    // A shorter result means the text was cut; the dots come on top of the budget.
    SWindow::SetWindowText(fit.size() < text.size() ? fit + kEllipsis : fit);
}

// If the factory, font or target cannot be had, the text comes back uncut.
std::wstring SPlaceStatic::FitText(const std::wstring& text, int budget, int size) {
    if (budget < 1) return text;
    SApplication* app = SApplication::getSingletonPtr();
    IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
    if (!factory) return text;
    FontDesc font;
    if (!factory->CreateFont(base::StrFormat(kFontFormat, size), &font)) return text;
    std::unique_ptr<IRenderTarget> rt = factory->CreateRenderTarget(1, 1);
    if (!rt) return text;
    rt->SelectFont(font);
    const int c = rt->MeasureText(kMeasureChar).cx;
    if (c <= 0) return text;
    const int len = static_cast<int>(text.size());
    int n = std::min(budget / c, len);
    while (n <= len) {
        const int d = budget - rt->MeasureText(text.substr(0, n)).cx;
        if (d == 0) break;
        if (d < 0) {
            n -= 1;
            break;
        }
        // Strides by the room left in units of c, at least one character. With budget 100, c 12
        // and 30 letters of 6 pixels, n goes 8, 12, 14, 15, 16, 17; 17 letters take 102 pixels, so
        // the loop steps back to 16.
        n += d > c ? d / c : 1;
    }
    return n >= len ? text : text.substr(0, n);
}

}  // namespace toolkit
