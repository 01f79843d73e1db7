// Circles from a dragged diameter.
#include "CCircle.h"

#include <algorithm>
#include <cmath>

#include "gdi/Gdiplus.h"

namespace VKLiveWbss {

void CCircle::Box(int& x, int& y, int& diameter) {
    int x1, y1, x2, y2;
    GetPoints(x1, y1, x2, y2);
    // In 64 bits: the sum of two coordinates and the diameter (up to about 2^32.5) do not fit in an int.
    const int64_t cx = (int64_t{x1} + x2) / 2;
    const int64_t cy = (int64_t{y1} + y2) / 2;
    const double dx = static_cast<double>(x1) - x2, dy = static_cast<double>(y1) - y2;
    const int64_t d = std::min(static_cast<int64_t>(std::sqrt(dy * dy + dx * dx)), 2 * kDrawLimit);
    diameter = static_cast<int>(d);
    x = DrawCoord(cx - d / 2);
    y = DrawCoord(cy - d / 2);
}

bool CCircle::IsValid() {
    int x1, y1, x2, y2;
    GetPoints(x1, y1, x2, y2);
    return x1 != x2 || y1 != y2;
}

void CCircle::Draw(Gdiplus::Graphics& graphics, double) {
    int x, y, d;
    Box(x, y, d);
    Gdiplus::Pen pen(Gdiplus::Color(color_), static_cast<float>(width_));
    graphics.DrawEllipse(&pen, x, y, d, d);
}

}  // namespace VKLiveWbss
