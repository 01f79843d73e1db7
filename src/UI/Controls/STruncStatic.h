// "textTrunc": a static text cut to "truncLen" characters (UTF-16 units) followed by "..." when text is set.
// UI thread only.
#pragma once

#include <string>

#include "toolkit/SStockControls.h"

namespace toolkit {

class STruncStatic : public SStatic {
    TK_CLASS_NAME(STruncStatic, SStatic, "textTrunc")
public:
    using SStatic::SetWindowText;
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void SetWindowText(const std::wstring& text) override;

    int GetTruncLen() const { return truncLen_; }

private:
    int truncLen_ = 6;
};

}  // namespace toolkit
