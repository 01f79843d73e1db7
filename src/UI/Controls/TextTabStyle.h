// What the two text tabs (check box and radio box kinds) share: their colours, the underline bar measured once, the
// attributes that set them and the painting of text and bar.
// UI thread only.
#pragma once

#include <string>

#include "toolkit/SWindow.h"

namespace toolkit {

class TextTabStyle {
public:
    TextTabStyle();

    // Applies the colours and bar size to the tab's base: "align" "center".
    static void InitBase(SWindow* tab);
    // Handles "text", "checkColor", "m_unCheckColor", "lineWidth" and "lineHeight"; answers false for other names
    // (the base takes them). `hr` gets the result.
    bool SetAttribute(SWindow* tab, const std::wstring& name, const std::wstring& value, HRESULT* hr);
    // Text in the check or uncheck colour and, when checked, the bar along the bottom edge.
    void Paint(SWindow* tab, IRenderTarget* rt);

    COLORREF checkColor() const { return checkColor_; }
    COLORREF uncheckColor() const { return uncheckColor_; }
    int lineWidth() const { return lineWidth_; }
    int lineHeight() const { return lineHeight_; }

private:
    COLORREF checkColor_;
    COLORREF uncheckColor_;
    int lineWidth_ = 0;
    int lineHeight_ = 2;
};

}  // namespace toolkit
