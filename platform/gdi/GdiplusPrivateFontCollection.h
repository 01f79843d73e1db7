// GDI+ font collections: PrivateFontCollection loads font files through FreeType; each file gives one family.
//
// Not provided: memory fonts, installed-font enumeration.
//
// Threads: one thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "gdi/FontFace.h"
#include "gdi/GdiplusFontFamily.h"
#include "gdi/GdiplusTypes.h"

namespace Gdiplus {

class FontCollection {
public:
    virtual ~FontCollection() = default;
    INT GetFamilyCount() const { return static_cast<INT>(faces_.size()); }
    Status GetFamilies(INT numSought, FontFamily* families, INT* numFound) const;
    Status GetLastStatus() const { return lastStatus_; }
    const std::vector<std::shared_ptr<gdi::FontFace>>& Faces() const { return faces_; }

protected:
    std::vector<std::shared_ptr<gdi::FontFace>> faces_;
    mutable Status lastStatus_ = Ok;
};

class PrivateFontCollection : public FontCollection {
public:
    Status AddFontFile(const WCHAR* filename);
};

}  // namespace Gdiplus
