// Pen strokes: drawing and their save-file record (point count, then index, x, y of each point).
#include "CLine.h"

#include "ByteReader.h"
#include "ByteWriter.h"
#include "WbssLimits.h"
#include "gdi/Gdiplus.h"

namespace VKLiveWbss {

namespace {
// Collects a stroke's points under the shape mutex and turns them into one drawn path or a counted
// list of file records. Write and Read mirror each other, and Read fills a local list first, so a
// failed read leaves the stroke as it was. This constant is the size of one record: three 32-bit
// integers.
constexpr size_t kPointBytes = 12;
}

bool CLine::AddPoint(int x, int y) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (points_.size() >= static_cast<size_t>(WbssLimits::MaxStrokePoints())) return false;
    points_.emplace_back(x, y);
    return true;
}

std::vector<std::pair<int, int>> CLine::Points() {
    std::lock_guard<std::mutex> lock(mutex_);
    return points_;
}

bool CLine::IsValid() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A single point has no segment to draw, so two are needed, the same bound as in Draw.
    return points_.size() >= 2;
}

void CLine::Draw(Gdiplus::Graphics& graphics, double) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (points_.size() < 2) return;
    Gdiplus::GraphicsPath path;
    // All segments go into one path stroked by one DrawPath, so a translucent colour such as
    // CMarkLine's is not blended again at each joint.
    for (size_t i = 1; i < points_.size(); ++i)
        path.AddLine(DrawCoord(int64_t{points_[i - 1].first}), DrawCoord(int64_t{points_[i - 1].second}),
                     DrawCoord(int64_t{points_[i].first}), DrawCoord(int64_t{points_[i].second}));
    Gdiplus::Pen pen(Gdiplus::Color(color_), static_cast<float>(width_));
    graphics.DrawPath(&pen, &path);
}

void CLine::Write(ByteWriter& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    out.Int32(static_cast<int32_t>(points_.size()));
    for (size_t i = 0; i < points_.size(); ++i) {
        out.Int32(static_cast<int32_t>(i));
        out.Int32(points_[i].first);
        out.Int32(points_[i].second);
    }
}

bool CLine::Read(ByteReader& in) {
    int32_t count = 0;
    if (!in.Int32(count)) return false;
    // The count must fit in what is left of the file, and in the stroke bound, before anything is allocated.
    if (count < 0 || count > WbssLimits::MaxStrokePoints()) return false;
    // The product is taken in 64 bits so it cannot wrap; 1000 points need 12000 bytes left.
    if (static_cast<uint64_t>(count) * kPointBytes > in.Left()) return false;
    std::vector<std::pair<int, int>> points;
    points.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t index = -1, x = 0, y = 0;
        // These results are not tested: the size check above already showed that all the records
        // are there. The index must match the position, so a list out of order is refused.
        in.Int32(index, -1);
        in.Int32(x);
        in.Int32(y);
        if (index != i) return false;
        points.emplace_back(x, y);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    points_ = std::move(points);
    return true;
}

}  // namespace VKLiveWbss
