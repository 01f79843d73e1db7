// GDI+ GraphicsPath of line segments: AddLine joins each segment to the current figure, as GDI+ does.
//
// Not provided: curves, arcs, text, figures other than lines, widening, flattening.
//
// Threads: one thread at a time.
#pragma once

#include <vector>

#include "gdi/GdiplusTypes.h"

namespace Gdiplus {

class GraphicsPath {
public:
    explicit GraphicsPath(FillMode fillMode = FillModeAlternate) : fillMode_(fillMode) {}

    Status AddLine(INT x1, INT y1, INT x2, INT y2);
    Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
    Status StartFigure();
    Status CloseFigure();
    Status Reset();
    INT GetPointCount() const;
    FillMode GetFillMode() const { return fillMode_; }
    Status GetLastStatus() const { return Ok; }

    struct Figure {
        std::vector<gdi::PointF> points;
        bool closed = false;
    };
    const std::vector<Figure>& Figures() const { return figures_; }

private:
    FillMode fillMode_;
    std::vector<Figure> figures_;
    bool startNew_ = true;
};

}  // namespace Gdiplus
