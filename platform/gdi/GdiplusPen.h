// GDI+ Pen: a solid colour and a width in world units, with GDI+'s default flat caps and miter joins.
//
// Threads: one thread at a time.
#pragma once

#include "gdi/GdiplusTypes.h"

namespace Gdiplus {

class Pen {
public:
    explicit Pen(const Color& color, REAL width = 1.0f);
    Status GetLastStatus() const { return Ok; }
    REAL GetWidth() const { return style_.width; }
    const gdi::PenStyle& Style() const { return style_; }

private:
    gdi::PenStyle style_;
};

}  // namespace Gdiplus
