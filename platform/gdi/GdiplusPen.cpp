// GDI+ Pen values.
#include "gdi/GdiplusPen.h"

namespace Gdiplus {

Pen::Pen(const Color& color, REAL width) {
    style_.color = color.GetValue();
    style_.width = width;
    style_.cap = gdi::LineCap::Flat;
    style_.join = gdi::LineJoin::Miter;
}

}  // namespace Gdiplus
