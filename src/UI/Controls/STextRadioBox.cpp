// Text tab over the toolkit's radio box: attributes and painting go to the shared tab style.
#include "UI/Controls/STextRadioBox.h"

#include "toolkit/IRenderTarget.h"

namespace toolkit {

STextRadioBox::STextRadioBox() { TextTabStyle::InitBase(this); }

HRESULT STextRadioBox::SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) {
    HRESULT hr = S_OK;
    if (tab_.SetAttribute(this, name, value, &hr)) {
        return hr == E_FAIL ? hr : AfterAttribute(hr, loading);
    }
    return SRadioBox::SetAttribute(name, value, loading);
}

void STextRadioBox::OnEraseBkgnd(IRenderTarget* rt) {
    if (GetStyle().crBg != CR_INVALID) rt->FillSolidRect(GetWindowRect(), GetStyle().crBg);
}

void STextRadioBox::OnPaint(IRenderTarget* rt) { tab_.Paint(this, rt); }

}  // namespace toolkit
