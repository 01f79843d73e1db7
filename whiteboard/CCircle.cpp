// Circles from a dragged diameter.
#include "CCircle.h"

#include <cmath>

#include "gdi/Gdiplus.h"

namespace VKLiveWbss {

void CCircle::Box(int& x, int& y, int& diameter) {
    int x1, y1, x2, y2;
    GetPoints(x1, y1, x2, y2);
    const int cx = (x1 + x2) / 2;
    const int cy = (y1 + y2) / 2;
    const double dx = static_cast<double>(x1) - x2, dy = static_cast<double>(y1) - y2;
    diameter = static_cast<int>(std::sqrt(dy * dy + dx * dx));
    x = cx - diameter / 2;
    y = cy - diameter / 2;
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
