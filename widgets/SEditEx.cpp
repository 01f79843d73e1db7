// Edit box with a cue text.
#include "widgets/SEditEx.h"

#include "toolkit/IRenderTarget.h"

// Paints the edit box first, then draws the cue over it, inset and aligned by the style.
void SEditEx::OnPaint(toolkit::IRenderTarget* rt) {
    toolkit::SEdit::OnPaint(rt);
    if (GetCueText().empty() || !GetWindowText().empty() || IsFocused()) return;
    toolkit::CRect rc = GetClientRect();
    rc.DeflateRect(GetStyle().inset);
    toolkit::COLORREF old = rt->SetTextColor(GetCueColor());
    rt->SelectFont(GetStyle().font);
    DrawText(rt, GetCueText(), rc, GetStyle().align | toolkit::DT_VCENTER | toolkit::DT_SINGLELINE);
    // Restores the caller's text colour for whatever is drawn next.
    rt->SetTextColor(old);
}
