// "radio3": a radio box that toggles as soon as the button goes down (whiteboard tools, hand raising): each press
// inverts the check and raises a command event; the base's click handling never runs.
// UI thread only.
#pragma once

#include "toolkit/SStockControls.h"

namespace toolkit {

class SRadioBox3 : public SRadioBox2 {
    TK_CLASS_NAME(SRadioBox3, SRadioBox2, "radio3")
public:
    void OnLButtonDown(unsigned flags, CPoint pt) override;
    void OnLButtonUp(unsigned flags, CPoint pt) override;
};

}  // namespace toolkit
