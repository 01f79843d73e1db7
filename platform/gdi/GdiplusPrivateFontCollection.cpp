// GDI+ private fonts loaded through FreeType.
#include "gdi/GdiplusPrivateFontCollection.h"

#include "gdi/WidePath.h"

namespace Gdiplus {

// Keeps loaded faces in the order they were added and hands them out as families that share
// ownership of them. At most numSought entries are written, and numFound receives the number
// written.
Status FontCollection::GetFamilies(INT numSought, FontFamily* families, INT* numFound) const {
    if (numSought <= 0 || !families || !numFound) return lastStatus_ = InvalidParameter;
    INT n = 0;
    for (; n < numSought && n < static_cast<INT>(faces_.size()); ++n) families[n] = FontFamily(faces_[n]);
    *numFound = n;
    return lastStatus_ = Ok;
}

Status PrivateFontCollection::AddFontFile(const WCHAR* filename) {
    if (!filename || !*filename) return lastStatus_ = InvalidParameter;
    auto face = gdi::FontFace::Load(gdi::WidePathToUtf8(filename));
    if (!face) return lastStatus_ = FileNotFound;
    // A family name already present counts as success; the first face stays and the new one is
    // dropped.
    for (const auto& f : faces_)
        if (f->FamilyName() == face->FamilyName()) return lastStatus_ = Ok;
    faces_.push_back(std::move(face));
    return lastStatus_ = Ok;
}

}  // namespace Gdiplus
