// Rectangles between two corners.
#include "CRect.h"

#include <algorithm>
#include <cstdlib>

#include "gdi/Gdiplus.h"

namespace VKLiveWbss {

bool CRect::IsValid() {
    int x1, y1, x2, y2;
    GetPoints(x1, y1, x2, y2);
    return std::abs(x2 - x1) > 0 && std::abs(y2 - y1) > 0;
}

void CRect::Draw(Gdiplus::Graphics& graphics, double) {
    int x1, y1, x2, y2;
    GetPoints(x1, y1, x2, y2);
    Gdiplus::Pen pen(Gdiplus::Color(color_), static_cast<float>(width_));
    graphics.DrawRectangle(&pen, std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
}

}  // namespace VKLiveWbss
