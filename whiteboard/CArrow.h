// An arrow (type 7) from its start to its tip: a head triangle 20 px long and a thin shaft triangle, filled red.
#pragma once

#include "CTowPointShape.h"
#include "gdi/GdiplusTypes.h"

namespace VKLiveWbss {

class CArrow : public CTowPointShape {
public:
    int TypeId() const override { return 7; }
    void Draw(Gdiplus::Graphics& graphics, double scale) override;
    bool IsValid() override;
    void Triangles(Gdiplus::Point head[3], Gdiplus::Point shaft[3]);
};

}  // namespace VKLiveWbss
