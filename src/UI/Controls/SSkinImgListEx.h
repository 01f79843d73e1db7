// "imglistex": an image-list skin whose drawing states are remapped by "stateMap" ("0-0-0-0": states 0 to 3 draw
// frame 0; states past the map's end draw themselves).
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include "toolkit/SSkinImgList.h"

namespace toolkit {

class SSkinImgListEx : public SSkinImgList {
public:
    static const char* GetClassName() { return "imglistex"; }
    const char* GetObjectClass() const override { return "imglistex"; }
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void Draw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha = 255) override;

    const std::vector<int>& GetStateMap() const { return stateMap_; }

private:
    std::vector<int> stateMap_;
};

}  // namespace toolkit
