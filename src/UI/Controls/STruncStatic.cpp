// The character-truncated static text.
#include "UI/Controls/STruncStatic.h"

#include "UI/Controls/ControlAttr.h"

namespace toolkit {

namespace {
const char kAttrTruncLen[] = "trunclen";
const wchar_t kEllipsis[] = L"...";

// Characters of `text` that fit in `units` UTF-16 units; a pair of surrogates is never split.
size_t FitUtf16(const std::wstring& text, int units, bool* cut) {
    int used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const int need = static_cast<uint32_t>(text[i]) > 0xFFFF ? 2 : 1;
        if (used + need > units) {
            *cut = true;
            return i;
        }
        used += need;
    }
    *cut = false;
    return text.size();
}
}  // namespace

// A new limit works only for texts set after it: the text already shown is not cut again here.
// Other names go to the base.
HRESULT STruncStatic::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    if (ctrlattr::Name(wname) == kAttrTruncLen) {
        truncLen_ = ctrlattr::ReadDecimal(wvalue);
        return AfterAttribute(S_OK, loading);
    }
    return SStatic::SetAttribute(wname, wvalue, loading);
}

void STruncStatic::SetWindowText(const std::wstring& text) {
    // A limit of 0 or less turns the cut off. The dots come on top of the limit: at 6, "abcdef"
    // stays whole, while "abcdefgh" keeps six characters and becomes "abcdef...", nine in all.
    if (truncLen_ <= 0) return SWindow::SetWindowText(text);
    bool cut = false;
    const size_t keep = FitUtf16(text, truncLen_, &cut);
    SWindow::SetWindowText(cut ? text.substr(0, keep) + kEllipsis : text);
}

}  // namespace toolkit
