// A marker stroke (type 2): a pen stroke 20 px wide in red at alpha 60, blended over the page.
#pragma once

#include "CLine.h"

namespace VKLiveWbss {

class CMarkLine : public CLine {
public:
    static constexpr uint32_t kMarkerColor = 0x3CFA0000;
    CMarkLine() : CLine(kMarkerColor, 20) {}
    int TypeId() const override { return 2; }
};

}  // namespace VKLiveWbss
