// The ellipse outline control.
#include "UI/Controls/SCircle.h"

#include "UI/Controls/ControlAttr.h"

using namespace toolkit;

namespace {
// Reads a pen colour, width and dash style from attributes into one pen and outlines the ellipse
// of the window rectangle with it.
const char kAttrPenColor[] = "pen.color";
const char kAttrPenWidth[] = "pen.width";
const char kAttrPenStyle[] = "pen.style";
// Dash styles 0 to 4, by their exact keywords.
const char* const kPenStyles[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};
}  // namespace

HRESULT SCircle::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    const std::string name = ctrlattr::Name(wname);
    if (name == kAttrPenColor) {
        COLORREF c = 0;
        // An unreadable colour fails before the pen is touched, so the old one stays.
        if (!ctrlattr::ReadColor(wvalue, &c)) return E_FAIL;
        pen_.color = c;
        return AfterAttribute(S_FALSE, loading);
    }
    if (name == kAttrPenWidth) {
        pen_.width = static_cast<float>(ctrlattr::ReadInt(wvalue));
        return AfterAttribute(S_FALSE, loading);
    }
    if (name == kAttrPenStyle) {
        const std::string value = ctrlattr::Value(wvalue);
        for (int i = 0; i < 5; ++i) {
            if (value == kPenStyles[i]) {
                // The index is stored as the style, so the order of kPenStyles matters: "dot"
                // gives 2.
                pen_.style = i;
                return AfterAttribute(S_FALSE, loading);
            }
        }
        // An unknown keyword keeps the previous style and reports failure.
        return E_FAIL;
    }
    return SWindow::SetAttribute(wname, wvalue, loading);
}

void SCircle::OnPaint(IRenderTarget* rt) {
    // The render target draws anti-aliased.
    rt->DrawEllipse(GetWindowRect(), pen_);
}
