// "clockProg": a dial with a turning hand and a coloured arc over 200 degrees (the network speed test).
// UI thread only.
#pragma once

#include <memory>
#include <string>

#include "toolkit/IRenderTarget.h"
#include "toolkit/SWindow.h"

class SClockProgress : public toolkit::SWindow {
    TK_CLASS_NAME(SClockProgress, toolkit::SWindow, "clockProg")
public:
    toolkit::HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnInitFinished(const pugi::xml_node& node) override;
    void OnPaint(toolkit::IRenderTarget* rt) override;

    int GetValue() const { return value_; }
    // The hand's rotation in degrees (-10 at the range's start) and the arc's sweep, as drawn.
    float HandAngle() const;
    int ArcSweep() const;
    toolkit::COLORREF GetBrushColor() const { return colorBrush_; }

private:
    toolkit::COLORREF colorBrush_ = toolkit::RGBA(50, 172, 253, 247);
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
    std::shared_ptr<toolkit::IBitmap> dial_;
    std::shared_ptr<toolkit::IBitmap> hand_;
};
