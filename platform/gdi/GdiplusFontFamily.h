// GDI+ FontFamily: every family name maps to the one font of the system (the face of a private collection when it
// was made from one), so text draws alike on every machine.
//
// Not provided: generic families, cell metrics, style queries other than availability.
//
// Threads: one thread at a time.
#pragma once

#include <memory>

#include "gdi/FontFace.h"
#include "gdi/GdiplusTypes.h"

namespace Gdiplus {

class FontCollection;

class FontFamily {
public:
    FontFamily() = default;
    explicit FontFamily(const WCHAR* name, const FontCollection* fontCollection = nullptr);
    explicit FontFamily(std::shared_ptr<gdi::FontFace> face);
    FontFamily(const FontFamily&) = default;
    FontFamily& operator=(const FontFamily&) = default;
    virtual ~FontFamily() = default;

    // The family name, at most LF_FACESIZE - 1 characters and a terminating zero.
    Status GetFamilyName(WCHAR name[LF_FACESIZE], LANGID language = 0) const;
    BOOL IsAvailable() const { return face_ != nullptr; }
    FontFamily* Clone() const { return new FontFamily(*this); }
    Status GetLastStatus() const { return lastStatus_; }

    const std::shared_ptr<gdi::FontFace>& Face() const { return face_; }

private:
    std::shared_ptr<gdi::FontFace> face_;
    Status lastStatus_ = Ok;
};

}  // namespace Gdiplus
