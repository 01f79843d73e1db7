// "circle": an anti-aliased ellipse outline inside the window rectangle, with a pen colour, width and dash style.
// UI thread only.
#pragma once

#include <string>

#include "toolkit/IRenderTarget.h"
#include "toolkit/SWindow.h"

class SCircle : public toolkit::SWindow {
    TK_CLASS_NAME(SCircle, toolkit::SWindow, "circle")
public:
    toolkit::HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnPaint(toolkit::IRenderTarget* rt) override;

    const toolkit::PenDesc& GetPen() const { return pen_; }

private:
    toolkit::PenDesc pen_;  // opaque black, width 1, solid
};
