// GDI+ fonts as layer fonts at a pixel size.
#include "gdi/GdiplusFont.h"

namespace Gdiplus {

// Converts an em size in the given unit to pixels at 96 per inch, then sets the style flags from
// the bits of style. For example, 150 document units give 150 * 96 / 300 = 48 px. A missing face
// or a size of zero or less leaves font_ at its default.
Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit) : size_(emSize), unit_(unit) {
    if (!family || !family->Face() || emSize <= 0) {
        lastStatus_ = InvalidParameter;
        return;
    }
    double px = 0;
    switch (unit) {
        case UnitPixel:
        case UnitWorld:
        case UnitDisplay:
            px = emSize;
            break;
        case UnitPoint:
            px = gdi::Font::PointsToPixels(emSize);
            break;
        case UnitInch:
            px = emSize * 96.0;
            break;
        case UnitDocument:
            px = emSize * 96.0 / 300.0;
            break;
        case UnitMillimeter:
            px = emSize * 96.0 / 25.4;
            break;
    }
    font_ = gdi::Font(family->Face(), px);
    font_.bold = (style & FontStyleBold) != 0;
    font_.italic = (style & FontStyleItalic) != 0;
    font_.underline = (style & FontStyleUnderline) != 0;
}

}  // namespace Gdiplus
