// "textex": a static text that can be clicked (EventCmd, when it has an id or a name) and that ends in "..." when
// it does not fit its window.
// UI thread only.
#pragma once

#include <string>

#include "toolkit/SStockControls.h"

class SStaticEx : public toolkit::SStatic {
    TK_CLASS_NAME(SStaticEx, toolkit::SStatic, "textex")
public:
    SStaticEx();

    void DrawText(toolkit::IRenderTarget* rt, const std::wstring& text, toolkit::CRect rc, unsigned format) override;
    void OnLButtonDown(unsigned flags, toolkit::CPoint pt) override;
    void OnClick() override;
};
