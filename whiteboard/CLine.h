// A pen stroke (type 1): joined straight segments between its points, 4 px of opaque red. A stroke holds at most
// WbssLimits::MaxStrokePoints() points, so drawing one stays bounded work.
#pragma once

#include <utility>
#include <vector>

#include "CShape.h"

namespace VKLiveWbss {

class CLine : public CShape {
public:
    CLine() : CShape(kRed, 4) {}
    int TypeId() const override { return 1; }
    void Draw(Gdiplus::Graphics& graphics, double scale) override;
    void Write(ByteWriter& out) override;
    bool Read(ByteReader& in) override;
    bool IsValid() override;

    // Appends a point; false (nothing added) once the stroke holds WbssLimits::MaxStrokePoints().
    bool AddPoint(int x, int y);
    std::vector<std::pair<int, int>> Points();

protected:
    CLine(uint32_t color, int width) : CShape(color, width) {}

private:
    std::vector<std::pair<int, int>> points_;
};

}  // namespace VKLiveWbss
