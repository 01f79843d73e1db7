// "img2": draws one state of a skin from the skin pool over the whole window (icons of lists and panels).
// UI thread only.
#pragma once

#include <memory>
#include <string>

#include "toolkit/ISkinObj.h"
#include "toolkit/SWindow.h"

class SImage2 : public toolkit::SWindow {
    TK_CLASS_NAME(SImage2, toolkit::SWindow, "img2")
public:
    // Kept with the control; skin drawing does not use them.
    enum AlignH { kAlignLeft = 0, kAlignCenterH = 1, kAlignRight = 2 };
    enum AlignV { kAlignTop = 3, kAlignCenterV = 4, kAlignBottom = 5 };
    enum Stretch { kStretchNone = 0, kStretch = 1, kUniformFill = 2, kUniformClip = 3 };

    toolkit::HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    toolkit::CSize GetDesiredSize(int widthHint, int heightHint) override;
    void OnPaint(toolkit::IRenderTarget* rt) override;
    // Colourises the skin with the same colour, when one is set.
    void OnColorize(toolkit::COLORREF color);

    std::shared_ptr<toolkit::ISkinObj> GetImageSkin() const { return skin_; }
    int GetIconIndex() const { return iconIndex_; }
    int GetAlignH() const { return alignH_; }
    int GetAlignV() const { return alignV_; }
    int GetStretch() const { return stretch_; }

private:
    std::shared_ptr<toolkit::ISkinObj> skin_;
    int iconIndex_ = 0;
    int alignH_ = kAlignLeft;
    int alignV_ = kAlignTop;
    int stretch_ = kStretchNone;
    toolkit::COLORREF colorize_ = 0;
};
