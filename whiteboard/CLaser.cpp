// The laser dot.
#include "CLaser.h"

#include "gdi/Gdiplus.h"

namespace VKLiveWbss {

// Keeps the dot's position behind the shape mutex, so Draw uses an x and y from the same MoveTo
// call even when both run at once.
void CLaser::MoveTo(int x, int y) {
    std::lock_guard<std::mutex> lock(mutex_);
    x_ = x;
    y_ = y;
}

int CLaser::X() {
    std::lock_guard<std::mutex> lock(mutex_);
    return x_;
}

int CLaser::Y() {
    std::lock_guard<std::mutex> lock(mutex_);
    return y_;
}

void CLaser::Draw(Gdiplus::Graphics& graphics, double) {
    std::lock_guard<std::mutex> lock(mutex_);
    Gdiplus::SolidBrush brush{Gdiplus::Color(color_)};
    // The stored point is the centre, so half the diameter comes off: x = 100 gives a left edge of
    // 86.
    graphics.FillEllipse(&brush, DrawCoord(int64_t{x_} - kDiameter / 2), DrawCoord(int64_t{y_} - kDiameter / 2),
                         kDiameter, kDiameter);
}

}  // namespace VKLiveWbss
