// A 32-bit picture in memory: a cairo ARGB32 image surface (premultiplied, bytes B, G, R, A on this machine).
// Copy-in and copy-out convert to and from straight alpha, the form GDI+ bitmaps and the toolkit's bitmaps expose.
//
// Threads: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdi/GdiTypes.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gdi {

class Surface {
public:
    // The largest side and the largest area (64 Mi pixels, 256 MiB) of a surface.
    static constexpr int kMaxSide = 32767;
    static constexpr int64_t kMaxPixels = int64_t{8192} * 8192;

    // A transparent surface; null when the size is not positive, a side is beyond kMaxSide or the area beyond
    // kMaxPixels.
    static std::unique_ptr<Surface> Create(int width, int height);
    // A surface from straight-alpha BGRA rows (4 bytes a pixel, `stride` bytes a row).
    static std::unique_ptr<Surface> FromStraightBgra(const uint8_t* pixels, int width, int height, int stride);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const;
    // Premultiplied pixels, rows top-down. Call MarkDirty after writing to them directly.
    uint8_t* Data();
    const uint8_t* Data() const;
    void MarkDirty();
    cairo_surface_t* Handle() const { return surface_; }

    // Copies the pixels out as straight-alpha BGRA into `dst` (`dstStride` bytes a row, at least 4 × width).
    void CopyToStraightBgra(uint8_t* dst, int dstStride) const;
    std::vector<uint8_t> ToStraightBgra() const;
    // Replaces the pixels with straight-alpha BGRA rows.
    void CopyFromStraightBgra(const uint8_t* src, int srcStride);
    // The straight-alpha colour of one pixel; 0 outside the surface.
    Argb PixelAt(int x, int y) const;
    // Writes the surface as a PNG file; false on failure.
    bool WritePng(const std::string& path) const;
    std::unique_ptr<Surface> Clone() const;

private:
    Surface(cairo_surface_t* s, int w, int h) : surface_(s), width_(w), height_(h) {}
    cairo_surface_t* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace gdi
