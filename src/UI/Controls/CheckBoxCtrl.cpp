// The command check box.
#include "UI/Controls/CheckBoxCtrl.h"

#include "toolkit/SRichEdit.h"

// Handles mouse and key input without passing it to the base class, so a click or Space ends in
// FireCommand and no handler here changes the mark.
void CheckBoxCtrl::OnLButtonDown(unsigned, toolkit::CPoint) {
    if (IsFocusable()) SetFocus();
    SetCapture();
}

void CheckBoxCtrl::OnLButtonDblClk(unsigned flags, toolkit::CPoint pt) { OnLButtonDown(flags, pt); }

void CheckBoxCtrl::OnLButtonUp(unsigned, toolkit::CPoint pt) {
    ReleaseCapture();
    KillFocus();
    // A control with neither an ID nor a name stays silent.
    if (GetWindowRect().PtInRect(pt) && (GetID() != 0 || !GetName().empty())) FireCommand();
}

void CheckBoxCtrl::OnKeyDown(unsigned vk, unsigned, unsigned) {
    if (vk == toolkit::VK_SPACE) FireCommand();
}
