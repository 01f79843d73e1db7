// "mysliderbar": the media player's seek slider. A progress bar with a thumb that shows hover and drag states,
// takes presses on the rail and drags of the thumb, and tells when a drag starts and ends.
// UI thread only.
#pragma once

#include <memory>

#include "Module/HandlerList.h"
#include "toolkit/ISkinObj.h"
#include "toolkit/SStockControls.h"

namespace toolkit {

class SMySliderBar : public SProgress {
    TK_CLASS_NAME(SMySliderBar, SProgress, "mysliderbar")
public:
    // Parts of the slider, as hit testing answers them.
    enum Part { kNone = -1, kRail = 0, kSelected = 1, kThumb = 2, kRailBackground = 3 };

    SMySliderBar();

    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnColorize(COLORREF color);
    CSize GetDesiredSize(int widthHint, int heightHint) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnLButtonDown(unsigned flags, CPoint pt) override;
    void OnLButtonUp(unsigned flags, CPoint pt) override;
    void OnMouseMove(unsigned flags, CPoint pt) override;
    void OnMouseLeave() override;

    // When false, presses and moves leave the value alone.
    void EnableInput(bool enable) { input_ = enable; }
    bool IsInputEnabled() const { return input_; }
    bool IsDragging() const { return dragging_; }
    // The rectangle of a part (host coordinates), and the part under a point (kNone when none).
    CRect GetPartRect(int part) const;
    int HitTest(CPoint pt) const;
    std::shared_ptr<ISkinObj> GetThumbSkin() const { return thumbSkin_; }

    // false when a press begins, true after the button is released.
    HandlerList<void(bool)> DragNotify;

private:
    CSize ThumbSize() const;
    // The thumb's paint state: 2 dragging, 1 under the mouse, else 0.
    int ThumbState() const;
    void RaisePos();

    bool input_ = true;
    bool dragging_ = false;
    CPoint press_;
    int pressValue_ = 0;
    int hoverPart_ = kNone;
    std::shared_ptr<ISkinObj> thumbSkin_;
    bool thumbInRail_ = false;
};

}  // namespace toolkit
