// Arrows: two filled triangles computed from the start and the tip.
#include "CArrow.h"

#include <cmath>

#include "gdi/Gdiplus.h"

namespace VKLiveWbss {

namespace {
constexpr double kHeadLength = 20;
constexpr double kHeadHalfWidth = 14.285714528998554;
constexpr double kShaftLength = 10;
constexpr double kShaftHalfWidth = 7.142857264499277;

int Off(double v) { return static_cast<int>(v); }  // offsets are truncated toward zero before they are added
}  // namespace

bool CArrow::IsValid() {
    int x1, y1, x2, y2;
    GetPoints(x1, y1, x2, y2);
    return x1 != x2 || y1 != y2;
}

void CArrow::Triangles(Gdiplus::Point head[3], Gdiplus::Point shaft[3]) {
    int x1, y1, x2, y2;
    GetPoints(x1, y1, x2, y2);
    const double theta = std::atan2(static_cast<double>(y1) - y2, static_cast<double>(x1) - x2);
    const double c = std::cos(theta), s = std::sin(theta);
    // The offsets are added in 64 bits, then every corner is clamped into the drawing range.
    auto at = [&](int64_t x, int64_t y) { return Gdiplus::Point(DrawCoord(x), DrawCoord(y)); };
    const int64_t tipX = x2, tipY = y2;
    head[0] = at(tipX + Off(kHeadLength * c - kHeadHalfWidth * s), tipY + Off(kHeadLength * s + kHeadHalfWidth * c));
    head[1] = at(tipX, tipY);
    head[2] = at(tipX + Off(kHeadLength * c + kHeadHalfWidth * s), tipY + Off(kHeadLength * s - kHeadHalfWidth * c));
    shaft[0] = at(x1, y1);
    shaft[1] =
        at(tipX + Off(kShaftLength * c - kShaftHalfWidth * s), tipY + Off(kShaftLength * s + kShaftHalfWidth * c));
    shaft[2] =
        at(tipX + Off(kShaftLength * c + kShaftHalfWidth * s), tipY + Off(kShaftLength * s - kShaftHalfWidth * c));
}

void CArrow::Draw(Gdiplus::Graphics& graphics, double) {
    Gdiplus::Point head[3], shaft[3];
    Triangles(head, shaft);
    Gdiplus::SolidBrush brush{Gdiplus::Color(color_)};
    graphics.FillPolygon(&brush, head, 3, Gdiplus::FillModeAlternate);
    graphics.FillPolygon(&brush, shaft, 3, Gdiplus::FillModeAlternate);
}

}  // namespace VKLiveWbss
