// A shape given by two points (circle, rectangle, arrow): start and end, with their save-file record x1, y1, x2, y2.
#pragma once

#include "CShape.h"

namespace VKLiveWbss {

class CTowPointShape : public CShape {
public:
    void Write(ByteWriter& out) override;
    bool Read(ByteReader& in) override;

    void SetStart(int x, int y);
    void SetEnd(int x, int y);
    void GetPoints(int& x1, int& y1, int& x2, int& y2);

protected:
    CTowPointShape() : CShape(kRed, 4) {}
    int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
};

}  // namespace VKLiveWbss
