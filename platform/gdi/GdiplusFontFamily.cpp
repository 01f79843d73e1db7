// GDI+ font families over the layer's one font.
#include "gdi/GdiplusFontFamily.h"

#include "gdi/GdiplusPrivateFontCollection.h"

namespace Gdiplus {

FontFamily::FontFamily(const WCHAR* name, const FontCollection* fontCollection) {
    if (!name) {
        lastStatus_ = InvalidParameter;
        return;
    }
    if (fontCollection && !fontCollection->Faces().empty())
        face_ = fontCollection->Faces().front();
    else
        face_ = gdi::FontFace::Default();
    lastStatus_ = face_ ? Ok : FontFamilyNotFound;
}

FontFamily::FontFamily(std::shared_ptr<gdi::FontFace> face) : face_(std::move(face)) {
    lastStatus_ = face_ ? Ok : FontFamilyNotFound;
}

Status FontFamily::GetFamilyName(WCHAR name[LF_FACESIZE], LANGID) const {
    if (!name) return InvalidParameter;
    name[0] = 0;
    if (!face_) return FontFamilyNotFound;
    // FreeType's family names are ASCII (or Latin-1) for the fonts this layer loads.
    const std::string& family = face_->FamilyName();
    size_t i = 0;
    for (; i < family.size() && i + 1 < static_cast<size_t>(LF_FACESIZE); ++i)
        name[i] = static_cast<WCHAR>(static_cast<unsigned char>(family[i]));
    name[i] = 0;
    return Ok;
}

}  // namespace Gdiplus
