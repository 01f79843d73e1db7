// A shape drawn on a whiteboard page, in picture pixels of its page: the base of strokes, the laser dot, circles,
// rectangles, arrows and texts. Each draws itself through the raster layer and writes and reads its save-file record.
//
// Threads: made and changed on the UI thread; drawn on the UI thread or the render worker under its page's mutex.
// A stroke's points are also guarded by the shape's own mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace Gdiplus {
class Graphics;
}

namespace VKLiveWbss {

class ByteWriter;
class ByteReader;

class CShape {
public:
    static constexpr uint32_t kRed = 0xFFFA0000;

    CShape(uint32_t color = kRed, int width = 4) : color_(color), width_(width) {}
    virtual ~CShape() = default;
    CShape(const CShape&) = delete;
    CShape& operator=(const CShape&) = delete;

    virtual int TypeId() const = 0;
    virtual void Draw(Gdiplus::Graphics& graphics, double scale) = 0;
    virtual void Write(ByteWriter& out) = 0;
    virtual bool Read(ByteReader& in) = 0;
    virtual bool IsValid() = 0;

    uint32_t Color() const { return color_; }
    int Width() const { return width_; }

    // A shape of the type id with its class's defaults; null for an unknown id.
    static std::unique_ptr<CShape> Make(int typeId);

    // Page coordinates reach the raster layer only inside ±kDrawLimit: geometry is computed in 64 bits and then
    // clamped, so any value a save file holds draws without overflow (far beyond any page, so nothing visible moves).
    static constexpr int64_t kDrawLimit = int64_t{1} << 22;
    static int DrawCoord(int64_t v);
    // The same for a float coordinate; not-a-number draws at 0.
    static float DrawCoordF(float v);

protected:
    std::mutex mutex_;
    uint32_t color_;
    int width_;
};

}  // namespace VKLiveWbss
