// GDI+ brushes: the base Brush and SolidBrush, a single colour.
//
// Not provided: hatch, texture and gradient brushes.
//
// Threads: one thread at a time.
#pragma once

#include "gdi/GdiplusTypes.h"

namespace Gdiplus {

class Brush {
public:
    virtual ~Brush() = default;
    virtual gdi::Argb FillColor() const = 0;
    Status GetLastStatus() const { return Ok; }
};

class SolidBrush : public Brush {
public:
    explicit SolidBrush(const Color& color) : color_(color) {}
    Status GetColor(Color* color) const;
    gdi::Argb FillColor() const override { return color_.GetValue(); }

private:
    Color color_;
};

}  // namespace Gdiplus
