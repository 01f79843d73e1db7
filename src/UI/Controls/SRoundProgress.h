// "rprogress": a pie-shaped progress (done part from twelve o'clock clockwise) with an optional percentage text
// (green-screen and exam upload progress).
// UI thread only.
#pragma once

#include <string>

#include "toolkit/SWindow.h"

class SRoundProgress : public toolkit::SWindow {
    TK_CLASS_NAME(SRoundProgress, toolkit::SWindow, "rprogress")
public:
    toolkit::HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnPaint(toolkit::IRenderTarget* rt) override;

    // Stores the value clamped to [min, max] and repaints.
    void SetValue(int value);
    int GetValue() const { return value_; }
    int GetMin() const { return min_; }
    int GetMax() const { return max_; }
    bool IsShowPercent() const { return showPercent_; }
    // The done part in degrees and the percentage as drawn (0 for an empty range; the value clamped for drawing).
    int Angle() const;
    int Percent() const;

private:
    toolkit::COLORREF colorCircle_ = toolkit::RGBA(255, 0, 0, 255);
    toolkit::COLORREF colorFill_ = toolkit::RGBA(0, 0, 255, 255);
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
    bool showPercent_ = false;
};
