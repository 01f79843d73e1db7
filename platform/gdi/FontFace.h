// A font file loaded through FreeType and wrapped as a cairo font face. Every face name of the system maps to one
// CJK font (WenQuanYi Micro Hei) so text measures the same on every machine.
//
// Not provided: system font lookup (fontconfig), font fallback, bitmap fonts.
//
// Threads: any thread; faces are immutable and shared.
#pragma once

#include <memory>
#include <string>

typedef struct _cairo_font_face cairo_font_face_t;

namespace gdi {

class FontFace {
public:
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Loads face `index` of a font file (TTF, OTF or a TTC collection). Null when FreeType cannot read it. Files are
    // loaded once per (path, index) and shared.
    static std::shared_ptr<FontFace> Load(const std::string& path, int index = 0);
    // The one font that every face name maps to: the file set with SetDefaultFile, else the build's CJK font.
    static std::shared_ptr<FontFace> Default();
    // Replaces the file Default() loads (a program that ships its own copy of the font). Empty restores the build's.
    static void SetDefaultFile(const std::string& path);
    static std::string BuildFontFile();

    // Family name as FreeType reports it, e.g. "WenQuanYi Micro Hei".
    const std::string& FamilyName() const { return family_; }
    const std::string& Path() const { return path_; }
    cairo_font_face_t* CairoFace() const { return cairoFace_; }
    // Font-wide metrics in em units (ascender positive, descender positive below the baseline).
    double AscentEm() const { return ascentEm_; }
    double DescentEm() const { return descentEm_; }

private:
    FontFace() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    cairo_font_face_t* cairoFace_ = nullptr;
    std::string family_;
    std::string path_;
    double ascentEm_ = 0.8;
    double descentEm_ = 0.2;
};

}  // namespace gdi
