// "placeTrunc": a static text cut to a width in pixels ("truncPix", else the window's width - 10 at the first text)
// followed by "..." when it does not fit (names in lists, company and course titles, prize names).
// UI thread only.
#pragma once

#include <string>

#include "toolkit/SStockControls.h"

namespace toolkit {

class SPlaceStatic : public SStatic {
    TK_CLASS_NAME(SPlaceStatic, SStatic, "placeTrunc")
public:
    using SStatic::SetWindowText;
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void SetWindowText(const std::wstring& text) override;

    // The longest prefix of `text` that fits `budget` pixels in a font of `size` pixels, measured in steps of the
    // width of "你"; the text unchanged for a budget below 1 or a zero glyph width.
    static std::wstring FitText(const std::wstring& text, int budget, int size);

    int GetTruncPix() const { return truncPix_; }

private:
    int truncPix_ = 0;
};

}  // namespace toolkit
