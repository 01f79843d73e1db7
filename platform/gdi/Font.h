// A font to draw with: a face at a pixel size. Sizes in points convert at 96 dpi.
//
// Threads: a value type; any thread.
#pragma once

#include <memory>

#include "gdi/FontFace.h"

namespace gdi {

class Font {
public:
    Font() = default;
    Font(std::shared_ptr<FontFace> face, double pixelSize) : face_(std::move(face)), pixelSize_(pixelSize) {}

    static double PointsToPixels(double points) { return points * 96.0 / 72.0; }

    const std::shared_ptr<FontFace>& Face() const { return face_; }
    double PixelSize() const { return pixelSize_; }
    bool Valid() const { return face_ && pixelSize_ > 0; }
    // Height of one line: ascent plus descent at this size.
    double LineHeight() const;
    double Ascent() const;

    bool bold = false;
    bool italic = false;
    bool underline = false;

private:
    std::shared_ptr<FontFace> face_;
    double pixelSize_ = 0;
};

}  // namespace gdi
