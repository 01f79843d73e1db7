// Icon-and-text button: constructor defaults, attributes and painting by state.
#include "UI/Controls/SIconTextButton.h"

#include <algorithm>

#include "UI/Controls/ControlAttr.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/SApplication.h"
#include "toolkit/StrUtil.h"

namespace toolkit {

namespace {

// Names are matched after ToLower, so these constants must stay in lower case.
constexpr char kAttrIconSkin[] = "iconskin";
constexpr char kAttrTextInterval[] = "textinterval";
constexpr char kAttrFixState[] = "fixstate";
constexpr char kAttrText[] = "text";

constexpr int kIconLeft = 2;  // the icon starts this far right of the client's left edge

// The base attributes every icon-and-text button starts with; a layout's own values override them.
const char* const kDefaults[][2] = {
    {"align", "left"},
    {"colorText", "#999999"},
    {"colorTextHover", "#FF8839"},
    {"colorTextPush", "#FF8839"},
    {"colorTextDisable", "#666666"},
    {"font", "size:14"},
};

}  // namespace

SIconTextButton::SIconTextButton() {
    for (const auto& attr : kDefaults) SWindow::SetAttributeUtf8(attr[0], attr[1], true);
}

HRESULT SIconTextButton::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    const std::string name = ToLower(ToUtf8(wname));
    const std::string value = ToUtf8(wvalue);
    if (name == kAttrIconSkin) {
        SApplication* app = SApplication::getSingletonPtr();
        // Without an application object the skin is null, and OnPaint then gives the text the
        // whole client area.
        iconSkin_ = app ? app->GetSkin(value) : nullptr;
        return AfterAttribute(S_OK, loading);
    }
    if (name == kAttrTextInterval) {
        textInterval_ = ctrlattr::ReadInt(wvalue);
        return AfterAttribute(S_FALSE, loading);
    }
    if (name == kAttrFixState) {
        fixState_ = ctrlattr::ReadDecimal(wvalue);
        return AfterAttribute(loading ? S_FALSE : S_OK, loading);
    }
    if (name == kAttrText) {
        SetWindowText(ctrlattr::ReadString(wvalue));
        return AfterAttribute(S_OK, loading);
    }
    return SButton::SetAttribute(wname, wvalue, loading);
}

int SIconTextButton::PaintState() const {
    // -1 means no fixed state. Other values are clamped, so 7 draws as 3 and -5 as 0, because
    // OnPaint uses the result as an index into the text colours.
    if (fixState_ != -1) return std::clamp(fixState_, 0, 3);
    unsigned st = GetState();
    // The order sets the priority: a disabled button draws as 3 even when checked, and a checked
    // one under the mouse draws as 2, not 1.
    if (st & WndState_Disable) return 3;
    if (st & (WndState_PushDown | WndState_Check)) return 2;
    if (st & WndState_Hover) return 1;
    return 0;
}

void SIconTextButton::OnPaint(IRenderTarget* rt) {
    const CRect client = GetClientRect();
    const int state = PaintState();
    // The target's font and colour are saved here and put back at the end, so this button's style
    // does not carry over to what is painted next.
    const FontDesc oldFont = rt->GetCurrentFont();
    const COLORREF oldColor = rt->GetTextColor();
    CRect textRc = client;
    if (iconSkin_) {
        CSize icon = iconSkin_->GetSkinSize();
        // The icon is centred vertically: a 16 pixel icon in a height of 30 starts 7 below the
        // top.
        CRect iconRc(CPoint(client.left + kIconLeft, client.top + (client.Height() - icon.cy) / 2), icon);
        iconSkin_->Draw(rt, iconRc, state);
        // With the client's left at 0, a 16 pixel wide icon and the default interval of 10, the
        // text starts at 28.
        textRc.left = client.left + kIconLeft + icon.cx + textInterval_;
    }
    rt->SelectFont(style_.font);
    // A state without a colour of its own keeps the colour the target already has.
    if (style_.crText[state] != CR_INVALID) rt->SetTextColor(style_.crText[state]);
    DrawText(rt, GetWindowText(), textRc, style_.TextFormat());
    rt->SelectFont(oldFont);
    rt->SetTextColor(oldColor);
}

}  // namespace toolkit
