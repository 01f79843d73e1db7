// GDI+ Image over the layer's picture decoding (gdi/ImageCodec.h).
#include "gdi/GdiplusImage.h"

#include <sys/stat.h>

#include "gdi/ImageCodec.h"
#include "gdi/WidePath.h"

namespace Gdiplus {

Image::Image(const WCHAR* filename, BOOL) {
    if (!filename || !*filename) {
        lastStatus_ = InvalidParameter;
        return;
    }
    const std::string path = gdi::WidePathToUtf8(filename);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        lastStatus_ = FileNotFound;
        return;
    }
    surface_ = gdi::DecodeImageFile(path);
    lastStatus_ = surface_ ? Ok : UnknownImageFormat;
}

Image::~Image() = default;

Image* Image::FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement) {
    return new Image(filename, useEmbeddedColorManagement);
}

Status Image::GetLastStatus() const {
    // GDI+ reports the last error once and then clears it; a failed decode keeps failing on each use.
    Status s = lastStatus_;
    if (surface_) lastStatus_ = Ok;
    return s;
}

UINT Image::GetWidth() const {
    if (!surface_) {
        lastStatus_ = InvalidParameter;
        return 0;
    }
    return static_cast<UINT>(surface_->Width());
}

UINT Image::GetHeight() const {
    if (!surface_) {
        lastStatus_ = InvalidParameter;
        return 0;
    }
    return static_cast<UINT>(surface_->Height());
}

}  // namespace Gdiplus
