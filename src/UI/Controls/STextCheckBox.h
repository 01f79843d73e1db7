// "textCheckBox": a text tab (the chat panel's tabs that toggle) that shows an underline bar while checked; the base's
// box image is not drawn. UI thread only.
#pragma once

#include "UI/Controls/TextTabStyle.h"
#include "toolkit/SStockControls.h"

namespace toolkit {

class STextCheckBox : public SCheckBox {
    TK_CLASS_NAME(STextCheckBox, SCheckBox, "textCheckBox")
public:
    STextCheckBox();

    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnEraseBkgnd(IRenderTarget* rt) override;
    void OnPaint(IRenderTarget* rt) override;

    const TextTabStyle& GetTabStyle() const { return tab_; }

private:
    TextTabStyle tab_;
};

}  // namespace toolkit
