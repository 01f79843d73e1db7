// Text tabs: colours, measured underline bar and painting.
#include "UI/Controls/TextTabStyle.h"

#include "UI/Controls/ControlAttr.h"
#include "toolkit/IRenderTarget.h"

namespace toolkit {

namespace {

constexpr char kAttrText[] = "text";
constexpr char kAttrCheckColor[] = "checkcolor";
constexpr char kAttrUncheckColor[] = "m_uncheckcolor";
constexpr char kAttrLineWidth[] = "linewidth";
constexpr char kAttrLineHeight[] = "lineheight";

constexpr int kTextBottomGap = 4;  // the text keeps clear of the bar
constexpr int kDefaultBarHeight = 2;

}  // namespace

TextTabStyle::TextTabStyle() : checkColor_(RGBA(0xFF, 0x88, 0x39, 0xFF)), uncheckColor_(RGBA(0xCC, 0xCC, 0xCC, 0xFF)) {}

// The qualified call goes straight to SWindow's version, whatever the tab's class; it runs inside
// the tabs' constructors.
void TextTabStyle::InitBase(SWindow* tab) { tab->SWindow::SetAttributeUtf8("align", "center", true); }

// True means the name was one of the tab's own, even when the value was bad: hr then holds E_FAIL
// and the old colour stays. The tabs hand that failure back and run AfterAttribute on success.
bool TextTabStyle::SetAttribute(SWindow* tab, const std::wstring& wname, const std::wstring& value, HRESULT* hr) {
    const std::string name = ctrlattr::Name(wname);
    if (name == kAttrText) {
        tab->SetWindowText(ctrlattr::ReadString(value));
        *hr = S_OK;
        return true;
    }
    if (name == kAttrCheckColor || name == kAttrUncheckColor) {
        COLORREF c = 0;
        if (!ctrlattr::ReadColor(value, &c)) {
            *hr = E_FAIL;
            return true;
        }
        (name == kAttrCheckColor ? checkColor_ : uncheckColor_) = c;
        *hr = S_OK;
        return true;
    }
    if (name == kAttrLineWidth || name == kAttrLineHeight) {
        (name == kAttrLineWidth ? lineWidth_ : lineHeight_) = ctrlattr::ReadInt(value);
        *hr = S_OK;
        return true;
    }
    return false;
}

void TextTabStyle::Paint(SWindow* tab, IRenderTarget* rt) {
    tab->BeforePaint(rt);
    const bool checked = tab->IsChecked();
    const COLORREF color = checked ? checkColor_ : uncheckColor_;
    rt->SetTextColor(color);
    const CRect client = tab->GetClientRect();
    CRect textRc = client;
    textRc.bottom -= kTextBottomGap;
    const std::wstring text = tab->GetWindowText();
    tab->DrawText(rt, text, textRc, tab->GetStyle().TextFormat());
    if (checked) {
        // A width below 1 means not measured yet. The first checked painting stores the text's
        // width and later ones reuse it, until the "lineWidth" attribute sets another value.
        if (lineWidth_ < 1) lineWidth_ = rt->MeasureText(text).cx;
        if (lineHeight_ < 1) lineHeight_ = kDefaultBarHeight;
        // Centred in the client area and flush with its bottom: in a client 100 wide and 30 high
        // starting at 0,0, a 40 by 2 bar spans x 30 to 70 and y 28 to 30.
        CRect bar(CPoint(client.left + (client.Width() - lineWidth_) / 2, client.bottom - lineHeight_),
                  CSize(lineWidth_, lineHeight_));
        rt->FillSolidRect(bar, color);
    }
    tab->AfterPaint(rt);
}

}  // namespace toolkit
