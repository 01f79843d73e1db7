// GDI+ Bitmap: a 32bppARGB canvas, transparent when made. LockBits copies the pixels out as straight-alpha B, G, R, A
// rows (top-down); UnlockBits writes them back when locked for writing.
//
// Not provided: other pixel formats, partial locks of other formats, GetHBITMAP, FromFile.
//
// Threads: one thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "gdi/GdiplusImage.h"

namespace Gdiplus {

class Bitmap : public Image {
public:
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    ~Bitmap() override;

    Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedData);
    Status UnlockBits(BitmapData* lockedData);
    Status GetPixel(INT x, INT y, Color* color) const;

private:
    std::unique_ptr<uint8_t[]> locked_;
    size_t lockedSize_ = 0;
    Rect lockedRect_;
    UINT lockFlags_ = 0;
    bool isLocked_ = false;
};

}  // namespace Gdiplus
