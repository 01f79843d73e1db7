// GDI+ Image: a picture decoded from a file (PNG, JPEG, BMP, the first frame of a GIF). An image that fails to decode
// still exists, reports its error through GetLastStatus and draws nothing.
//
// Not provided: saving, encoders, frames, properties, thumbnails, streams.
//
// Threads: one thread at a time.
#pragma once

#include <memory>

#include "gdi/GdiplusTypes.h"
#include "gdi/Surface.h"

namespace Gdiplus {

class Image {
public:
    explicit Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = 0);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    static Image* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = 0);

    Status GetLastStatus() const;
    UINT GetWidth() const;
    UINT GetHeight() const;

    // The layer's surface behind the image; null when it holds no pixels.
    gdi::Surface* GetSurface() const { return surface_.get(); }

protected:
    Image() = default;
    std::unique_ptr<gdi::Surface> surface_;
    mutable Status lastStatus_ = Ok;
};

}  // namespace Gdiplus
