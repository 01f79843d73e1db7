// Line metrics of a face at a pixel size.
#include "gdi/Font.h"

namespace gdi {

double Font::LineHeight() const {
    if (!face_) return 0;
    return (face_->AscentEm() + face_->DescentEm()) * pixelSize_;
}

double Font::Ascent() const {
    if (!face_) return 0;
    return face_->AscentEm() * pixelSize_;
}

}  // namespace gdi
