// GDI+ Font: a family at an em size in pixels or points (points taken at 96 dpi).
//
// Not provided: fonts from a device context or LOGFONT, world and document units.
//
// Threads: one thread at a time.
#pragma once

#include "gdi/Font.h"
#include "gdi/GdiplusFontFamily.h"
#include "gdi/GdiplusTypes.h"

namespace Gdiplus {

class Font {
public:
    Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
    Status GetLastStatus() const { return lastStatus_; }
    BOOL IsAvailable() const { return font_.Valid(); }
    REAL GetSize() const { return size_; }
    Unit GetUnit() const { return unit_; }
    const gdi::Font& LayerFont() const { return font_; }

private:
    gdi::Font font_;
    REAL size_;
    Unit unit_;
    Status lastStatus_ = Ok;
};

}  // namespace Gdiplus
