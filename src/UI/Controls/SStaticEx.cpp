// The clickable, ellipsised static text.
#include "UI/Controls/SStaticEx.h"

#include "toolkit/IRenderTarget.h"

using namespace toolkit;

namespace {
const wchar_t kEllipsis[] = L"...";
}

SStaticEx::SStaticEx() { GetEventSet()->addEvent(EVT_CMD); }

void SStaticEx::DrawText(IRenderTarget* rt, const std::wstring& text, CRect rc, unsigned format) {
    const int dots = rt->MeasureText(kEllipsis).cx;
    const int width = GetWindowRect().Width();
    if (text.empty() || rt->MeasureText(text).cx < width) {
        SStatic::DrawText(rt, text, rc, format);
        return;
    }
    std::wstring cut = text;
    do {
        cut.pop_back();
    } while (!cut.empty() && rt->MeasureText(cut).cx + dots >= width);
    SStatic::DrawText(rt, cut + kEllipsis, rc, format);
}

void SStaticEx::OnLButtonDown(unsigned flags, CPoint pt) {
    // Only a control with an id or a name commands, at the press. The press goes on as any control's does, so its
    // release completes a click that reaches the controls around the text (a list row opens for a click on its title).
    const SWND self = GetSwnd();
    if (GetID() != 0 || !GetName().empty()) FireCommand();
    if (SWindow::FromSwnd(self)) SStatic::OnLButtonDown(flags, pt);
}

void SStaticEx::OnClick() {
    // The command was raised at the press.
}
