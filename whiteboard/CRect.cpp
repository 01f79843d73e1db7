// Rectangles between two corners.
#include "CRect.h"

#include <algorithm>
#include <cstdint>

#include "gdi/Gdiplus.h"

namespace VKLiveWbss {

bool CRect::IsValid() {
    int x1, y1, x2, y2;
    GetPoints(x1, y1, x2, y2);
    return x1 != x2 && y1 != y2;
}

void CRect::Draw(Gdiplus::Graphics& graphics, double) {
    int x1, y1, x2, y2;
    GetPoints(x1, y1, x2, y2);
    // Corners clamped first, so the sides (up to twice the limit) fit in an int.
    const int left = DrawCoord(std::min<int64_t>(x1, x2));
    const int right = DrawCoord(std::max<int64_t>(x1, x2));
    const int top = DrawCoord(std::min<int64_t>(y1, y2));
    const int bottom = DrawCoord(std::max<int64_t>(y1, y2));
    Gdiplus::Pen pen(Gdiplus::Color(color_), static_cast<float>(width_));
    graphics.DrawRectangle(&pen, left, top, right - left, bottom - top);
}

}  // namespace VKLiveWbss
