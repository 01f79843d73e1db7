// "rrect": a filled rounded rectangle; without a radius the ends are half-circles of half the first painted height.
// UI thread only.
#pragma once

#include <string>

#include "toolkit/SWindow.h"

class SComRect : public toolkit::SWindow {
    TK_CLASS_NAME(SComRect, toolkit::SWindow, "rrect")
public:
    toolkit::HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnPaint(toolkit::IRenderTarget* rt) override;

    toolkit::COLORREF GetColor() const { return color_; }
    // The corner radius; replaced by half the height at the first paint when below 1, and kept from then on.
    int GetRadius() const { return radius_; }

private:
    toolkit::COLORREF color_ = toolkit::RGBA(0, 0, 255, 127);
    int radius_ = 0;
};
