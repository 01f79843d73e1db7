// GDI+ Bitmap over a layer surface.
#include "gdi/GdiplusBitmap.h"

#include <cstring>

namespace Gdiplus {

// Makes a canvas and lends its pixels to callers through a private buffer. LockBits fills that
// buffer and remembers the rectangle and flags; UnlockBits uses both to merge the pixels back. One
// lock can be held at a time, and surface_ stays null when construction fails, which later calls
// report as InvalidParameter.
Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
    if (format != PixelFormat32bppARGB || width <= 0 || height <= 0) {
        lastStatus_ = InvalidParameter;
        return;
    }
    surface_ = gdi::Surface::Create(width, height);
    lastStatus_ = surface_ ? Ok : OutOfMemory;
}

Bitmap::~Bitmap() = default;

Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* out) {
    if (!surface_ || !out) return lastStatus_ = InvalidParameter;
    if (isLocked_) return lastStatus_ = WrongState;
    if (format != PixelFormat32bppARGB || (flags & ImageLockModeUserInputBuf)) return lastStatus_ = InvalidParameter;
    Rect r(0, 0, surface_->Width(), surface_->Height());
    if (rect) r = *rect;
    if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X + r.Width > surface_->Width() ||
        r.Y + r.Height > surface_->Height())
        return lastStatus_ = InvalidParameter;
    const int fullStride = surface_->Width() * 4;
    const int stride = r.Width * 4;
    // The bounds are already checked, so equal sizes also mean X and Y are 0.
    const bool whole = r.Width == surface_->Width() && r.Height == surface_->Height();
    const size_t need = static_cast<size_t>(stride) * r.Height;
    if (lockedSize_ < need) {
        // Kept between locks: a canvas copied out on every render should not fault in fresh pages each time.
        locked_.reset(new uint8_t[need]);
        lockedSize_ = need;
    }
    std::vector<uint8_t> all;
    if (whole) {
        surface_->CopyToStraightBgra(locked_.get(), stride);
    } else {
        // A partial lock converts the full surface first, then cuts out its rows. With a canvas 8
        // wide and a rectangle at (2, 3), row 0 starts at byte 3 * 32 + 2 * 4 = 104.
        all.resize(static_cast<size_t>(fullStride) * surface_->Height());
        surface_->CopyToStraightBgra(all.data(), fullStride);
    }
    for (int y = 0; !whole && y < r.Height; ++y)
        std::memcpy(locked_.get() + static_cast<size_t>(y) * stride,
                    all.data() + static_cast<size_t>(r.Y + y) * fullStride + static_cast<size_t>(r.X) * 4, stride);
    out->Width = static_cast<UINT>(r.Width);
    out->Height = static_cast<UINT>(r.Height);
    out->Stride = stride;
    out->PixelFormat = PixelFormat32bppARGB;
    // The bitmap keeps ownership of this memory; UnlockBits recognises the lock by this pointer,
    // so callers must leave it unchanged.
    out->Scan0 = locked_.get();
    out->Reserved = 0;
    lockedRect_ = r;
    lockFlags_ = flags;
    isLocked_ = true;
    return lastStatus_ = Ok;
}

Status Bitmap::UnlockBits(BitmapData* data) {
    if (!isLocked_ || !data || data->Scan0 != locked_.get()) return lastStatus_ = WrongState;
    // After a read-only lock, edits made in the buffer are dropped.
    if (lockFlags_ & ImageLockModeWrite) {
        const Rect& r = lockedRect_;
        const int fullStride = surface_->Width() * 4;
        // The current surface is read again so that pixels outside the locked rectangle survive
        // the full write-back.
        std::vector<uint8_t> all(static_cast<size_t>(fullStride) * surface_->Height());
        surface_->CopyToStraightBgra(all.data(), fullStride);
        for (int y = 0; y < r.Height; ++y)
            std::memcpy(all.data() + static_cast<size_t>(r.Y + y) * fullStride + static_cast<size_t>(r.X) * 4,
                        locked_.get() + static_cast<size_t>(y) * data->Stride, static_cast<size_t>(r.Width) * 4);
        surface_->CopyFromStraightBgra(all.data(), fullStride);
    }
    isLocked_ = false;
    return lastStatus_ = Ok;
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
    if (!surface_ || !color || x < 0 || y < 0 || x >= surface_->Width() || y >= surface_->Height())
        return lastStatus_ = InvalidParameter;
    *color = Color(surface_->PixelAt(x, y));
    // Success leaves lastStatus_ alone, so an earlier error can still be read.
    return Ok;
}

}  // namespace Gdiplus
