// "mycheckbox": a check box whose mark only its owner sets. A click (press and release inside the box) or the Space
// key fires the control's command; the owner decides in its command handler whether to set or clear the mark.
// Other keys are consumed here and reach neither the check box nor the owner.
//
// Threads: UI thread only.
#pragma once

#include "toolkit/SStockControls.h"

class CheckBoxCtrl : public toolkit::SCheckBox {
    TK_CLASS_NAME(CheckBoxCtrl, toolkit::SCheckBox, "mycheckbox")
public:
    void OnLButtonDown(unsigned flags, toolkit::CPoint pt) override;
    void OnLButtonDblClk(unsigned flags, toolkit::CPoint pt) override;
    void OnLButtonUp(unsigned flags, toolkit::CPoint pt) override;
    void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
};
