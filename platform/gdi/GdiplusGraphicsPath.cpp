// GDI+ line paths.
#include "gdi/GdiplusGraphicsPath.h"

namespace Gdiplus {

// Collects segments into figures for Graphics::DrawPath to stroke. StartFigure and CloseFigure
// only set startNew_; the next AddLine creates the figure, so repeated calls leave no empty ones.
Status GraphicsPath::AddLine(INT x1, INT y1, INT x2, INT y2) {
    return AddLine(static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2), static_cast<REAL>(y2));
}

Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
    if (startNew_ || figures_.empty()) {
        figures_.emplace_back();
        startNew_ = false;
    }
    auto& pts = figures_.back().points;
    // A shared end point is stored once: (0,0)-(10,0) followed by (10,0)-(10,5) gives three
    // points, not four.
    if (pts.empty() || pts.back().x != x1 || pts.back().y != y1) pts.push_back({x1, y1});
    pts.push_back({x2, y2});
    return Ok;
}

Status GraphicsPath::StartFigure() {
    startNew_ = true;
    return Ok;
}

Status GraphicsPath::CloseFigure() {
    if (!figures_.empty()) figures_.back().closed = true;
    startNew_ = true;
    return Ok;
}

Status GraphicsPath::Reset() {
    figures_.clear();
    startNew_ = true;
    return Ok;
}

INT GraphicsPath::GetPointCount() const {
    INT n = 0;
    for (const auto& f : figures_) n += static_cast<INT>(f.points.size());
    return n;
}

}  // namespace Gdiplus
