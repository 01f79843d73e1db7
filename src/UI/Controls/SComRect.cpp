// The rounded rectangle control.
#include "UI/Controls/SComRect.h"

#include "UI/Controls/ControlAttr.h"
#include "gdi/Path.h"
#include "toolkit/IRenderTarget.h"

using namespace toolkit;

namespace {
const char kAttrBkColor[] = "bkcolor";
const char kAttrMargin[] = "margin";
}  // namespace

// A handled name returns here, so the base class never sees "bkcolor" or "margin" from this
// control.
HRESULT SComRect::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    const std::string name = ctrlattr::Name(wname);
    if (name == kAttrBkColor) {
        // Read into a local first, so a colour that cannot be read leaves color_ as it was.
        COLORREF c = 0;
        if (!ctrlattr::ReadColor(wvalue, &c)) return E_FAIL;
        color_ = c;
        return AfterAttribute(S_FALSE, loading);
    }
    if (name == kAttrMargin) {
        // The corner radius here, not the window's margin.
        radius_ = ctrlattr::ReadInt(wvalue);
        return AfterAttribute(S_FALSE, loading);
    }
    return SWindow::SetAttribute(wname, wvalue, loading);
}

void SComRect::OnPaint(IRenderTarget* rt) {
    CRect rc = GetWindowRect();
    // A height of 30 gives 15. A height below 2 gives 0, which is not kept as a radius: the next
    // paint works it out again.
    if (radius_ < 1) radius_ = rc.Height() / 2;
    const float l = static_cast<float>(rc.left), t = static_cast<float>(rc.top);
    const float r = static_cast<float>(rc.right), b = static_cast<float>(rc.bottom);
    const float rad = static_cast<float>(radius_), d = 2 * rad;
    gdi::Path path;
    // The outline runs from the left edge over the top-left corner and on round by the right. Each
    // arc's box is a full circle of side d, of which a quarter is used, and each line ends where
    // the next arc begins.
    path.ArcTo(gdi::RectF{l, t, d, d}, 180, 90);
    path.LineTo(r - rad, t);
    path.ArcTo(gdi::RectF{r - d, t, d, d}, 270, 90);
    path.LineTo(r, b - rad);
    path.ArcTo(gdi::RectF{r - d, b - d, d, d}, 0, 90);
    path.LineTo(l + rad, b);
    path.ArcTo(gdi::RectF{l, b - d, d, d}, 90, 90);
    path.LineTo(l, t + rad);
    path.Close();
    PenDesc pen;
    pen.color = color_;
    pen.width = 1;
    rt->DrawPath(path, pen);
    rt->FillPath(path, color_);
}
