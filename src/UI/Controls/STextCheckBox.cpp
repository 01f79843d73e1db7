// Text tab over the toolkit's check box: attributes and painting go to the shared tab style.
#include "UI/Controls/STextCheckBox.h"

#include "toolkit/IRenderTarget.h"

namespace toolkit {

STextCheckBox::STextCheckBox() { TextTabStyle::InitBase(this); }

HRESULT STextCheckBox::SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) {
    HRESULT hr = S_OK;
    if (tab_.SetAttribute(this, name, value, &hr)) {
        return hr == E_FAIL ? hr : AfterAttribute(hr, loading);
    }
    return SCheckBox::SetAttribute(name, value, loading);
}

void STextCheckBox::OnEraseBkgnd(IRenderTarget* rt) {
    if (GetStyle().crBg != CR_INVALID) rt->FillSolidRect(GetWindowRect(), GetStyle().crBg);
}

void STextCheckBox::OnPaint(IRenderTarget* rt) { tab_.Paint(this, rt); }

}  // namespace toolkit
