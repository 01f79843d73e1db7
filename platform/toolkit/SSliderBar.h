// "sliderbar": the toolkit's stock slider. A progress range with a rail and a thumb; a press on the rail moves the
// thumb there, dragging the thumb moves it along; each change made by the mouse fires EventSliderPos (17000).
// Vertical sliders count from the top (position min at the top edge). Setting the value in code fires nothing.
//
// Threads: UI thread only.
#pragma once

#include <memory>

#include "toolkit/ISkinObj.h"
#include "toolkit/SStockControls.h"

namespace toolkit {

class SSliderBar : public SProgress {
    TK_CLASS_NAME(SSliderBar, SProgress, "sliderbar")
public:
    SSliderBar();

    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    CSize GetDesiredSize(int widthHint, int heightHint) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnLButtonDown(unsigned flags, CPoint pt) override;
    void OnLButtonUp(unsigned flags, CPoint pt) override;
    void OnMouseMove(unsigned flags, CPoint pt) override;

    // The thumb's rectangle (host coordinates).
    CRect GetThumbRect() const;
    bool IsDragging() const { return dragging_; }

private:
    CSize ThumbSize() const;
    // The value whose thumb centre lies nearest to the point.
    int ValueAt(CPoint pt) const;
    void MoveTo(int value);

    std::shared_ptr<ISkinObj> thumbSkin_;
    bool dragging_ = false;
    int grip_ = 0;  // press offset from the thumb's centre along the axis
};

}  // namespace toolkit
