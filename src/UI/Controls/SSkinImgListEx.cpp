// The remapped image-list skin.
#include "UI/Controls/SSkinImgListEx.h"

#include "UI/Controls/ControlAttr.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"

namespace toolkit {

namespace {
// Parses a dash-separated list of frame numbers into a table and looks each drawing state up in it
// before the base skin draws. The lookup is done once per draw, so a mapped number is not mapped
// again.
const char kAttrStateMap[] = "statemap";
}

HRESULT SSkinImgListEx::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    if (ctrlattr::Name(wname) != kAttrStateMap) return SSkinImgList::SetAttribute(wname, wvalue, loading);
    std::vector<int> map;
    const std::string value = base::WideToUtf8(wvalue);
    size_t start = 0;
    while (start <= value.size()) {
        size_t dash = value.find('-', start);
        if (dash == std::string::npos) dash = value.size();
        // Empty pieces are skipped and take no slot: "0-2--1" gives 0, 2, 1, so state 2 draws
        // frame 1.
        if (dash > start) map.push_back(base::TextToInt(value.substr(start, dash - start), 10));
        start = dash + 1;
    }
    stateMap_ = std::move(map);
    return S_OK;
}

void SSkinImgListEx::Draw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha) {
    if (!image_) return;
    if (state >= 0 && state < static_cast<int>(stateMap_.size())) state = stateMap_[state];
    SSkinImgList::Draw(rt, rc, state, alpha);
}

}  // namespace toolkit
