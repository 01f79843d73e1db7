// cairo image surfaces with straight-alpha copy-in and copy-out.
#include "gdi/Surface.h"

#include <cairo.h>

#include <cstring>

namespace gdi {

namespace {

// Divides by alpha with rounding: c 64 at alpha 128 gives (16320 + 64) / 128 = 128. A colour above
// its alpha is not valid premultiplied data and is capped at 255. At alpha 0 the colour is lost,
// so 0 is returned.
inline uint8_t Unpremultiply(uint8_t c, uint8_t a) {
    if (a == 0) return 0;
    if (a == 255) return c;
    unsigned v = (static_cast<unsigned>(c) * 255 + a / 2) / a;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// Rounded c × a / 255 without a division: 255 at alpha 128 gives t = 32768, then (32768 + 128) >>
// 8 = 128. Alpha 255 returns c unchanged.
inline uint8_t Premultiply(uint8_t c, uint8_t a) {
    unsigned t = static_cast<unsigned>(c) * a + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

}  // namespace

std::unique_ptr<Surface> Surface::Create(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    // Both sides can pass while the area fails, as with 32767 × 32767; the product is taken in 64
    // bits.
    if (int64_t{width} * height > kMaxPixels) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // cairo reports failure through an error surface rather than null, so the status has to be
    // asked.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique. From here the Surface owns the
    // cairo reference and its destructor drops it.
    return std::unique_ptr<Surface>(new Surface(s, width, height));
}

std::unique_ptr<Surface> Surface::FromStraightBgra(const uint8_t* pixels, int width, int height, int stride) {
    auto s = Create(width, height);
    if (!s || !pixels) return nullptr;
    s->CopyFromStraightBgra(pixels, stride);
    return s;
}

Surface::~Surface() {
    if (surface_) cairo_surface_destroy(surface_);
}

int Surface::Stride() const { return cairo_image_surface_get_stride(surface_); }

uint8_t* Surface::Data() {
    // Finishes any pending cairo drawing, so that the memory holds the current picture before it
    // is read or written directly.
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

const uint8_t* Surface::Data() const {
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

void Surface::MarkDirty() { cairo_surface_mark_dirty(surface_); }

// Source and destination advance by their own strides, and only 4 × width bytes of each
// destination row are written. Opaque pixels are the same in both forms and are copied whole.
void Surface::CopyToStraightBgra(uint8_t* dst, int dstStride) const {
    const uint8_t* src = Data();
    const int stride = Stride();
    for (int y = 0; y < height_; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * stride;
        uint8_t* d = dst + static_cast<size_t>(y) * dstStride;
        for (int x = 0; x < width_; ++x, s += 4, d += 4) {
            const uint8_t a = s[3];
            if (a == 255) {
                std::memcpy(d, s, 4);
                continue;
            }
            d[0] = Unpremultiply(s[0], a);
            d[1] = Unpremultiply(s[1], a);
            d[2] = Unpremultiply(s[2], a);
            d[3] = a;
        }
    }
}

std::vector<uint8_t> Surface::ToStraightBgra() const {
    std::vector<uint8_t> out(static_cast<size_t>(width_) * height_ * 4);
    CopyToStraightBgra(out.data(), width_ * 4);
    return out;
}

// `src` may be this surface's own Data() with its own stride, as DecodePng does: each pixel is
// read and written at the same place, and alpha is taken before the writes. Keep that order when
// changing the loop.
void Surface::CopyFromStraightBgra(const uint8_t* src, int srcStride) {
    uint8_t* dst = Data();
    const int stride = Stride();
    for (int y = 0; y < height_; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
        uint8_t* d = dst + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width_; ++x, s += 4, d += 4) {
            const uint8_t a = s[3];
            d[0] = Premultiply(s[0], a);
            d[1] = Premultiply(s[1], a);
            d[2] = Premultiply(s[2], a);
            d[3] = a;
        }
    }
    // Tells cairo that the pixels changed behind its back, so that it does not go on using
    // anything cached from the old ones.
    MarkDirty();
}

// The 0 returned outside the surface looks the same as a fully transparent pixel inside it. Bytes
// lie as B, G, R, A, so red comes from p[2].
Argb Surface::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const uint8_t* p = Data() + static_cast<size_t>(y) * Stride() + static_cast<size_t>(x) * 4;
    const uint8_t a = p[3];
    return MakeArgb(a, Unpremultiply(p[2], a), Unpremultiply(p[1], a), Unpremultiply(p[0], a));
}

bool Surface::WritePng(const std::string& path) const {
    cairo_surface_flush(surface_);
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// Both surfaces have the same width and format and so the same stride, which lets one memcpy move
// all rows. The pixels stay premultiplied, so nothing is lost to rounding.
std::unique_ptr<Surface> Surface::Clone() const {
    auto copy = Create(width_, height_);
    if (!copy) return nullptr;
    const int stride = Stride();
    std::memcpy(copy->Data(), Data(), static_cast<size_t>(stride) * height_);
    copy->MarkDirty();
    return copy;
}

}  // namespace gdi
