// Radio box toggled on press.
#include "UI/Controls/SRadioBox3.h"

namespace toolkit {

void SRadioBox3::OnLButtonDown(unsigned, CPoint) {
    SWND self = GetSwnd();
    SetCheck(!IsChecked());
    FireCommand();
    // A command subscriber may have destroyed the control.
    if (SWindow::FromSwnd(self)) SetFocus();
}

void SRadioBox3::OnLButtonUp(unsigned, CPoint) {}

}  // namespace toolkit
