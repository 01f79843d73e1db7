// GDI+ solid brush.
#include "gdi/GdiplusBrush.h"

namespace Gdiplus {

Status SolidBrush::GetColor(Color* color) const {
    if (!color) return InvalidParameter;
    *color = color_;
    return Ok;
}

}  // namespace Gdiplus
