// A circle (type 4): the two points are the ends of a diameter; a 4 px red outline.
#pragma once

#include "CTowPointShape.h"

namespace VKLiveWbss {

class CCircle : public CTowPointShape {
public:
    int TypeId() const override { return 4; }
    void Draw(Gdiplus::Graphics& graphics, double scale) override;
    bool IsValid() override;
    // The drawn box: top-left corner and diameter.
    void Box(int& x, int& y, int& diameter);
};

}  // namespace VKLiveWbss
