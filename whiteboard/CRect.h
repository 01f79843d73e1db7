// A rectangle (type 5) between two corners; a 4 px red outline.
#pragma once

#include "CTowPointShape.h"

namespace VKLiveWbss {

class CRect : public CTowPointShape {
public:
    int TypeId() const override { return 5; }
    void Draw(Gdiplus::Graphics& graphics, double scale) override;
    bool IsValid() override;
};

}  // namespace VKLiveWbss
