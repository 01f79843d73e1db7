// Font files through FreeType into cairo: one FreeType library for the process, faces loaded once and shared.
#include "gdi/FontFace.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>
#include <utility>

// GCC says so with __SANITIZE_ADDRESS__, Clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VK_LEAK_CHECKED 1
#endif
#endif
#if defined(VK_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

#ifndef VK_CJK_FONT_FILE
#define VK_CJK_FONT_FILE "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
#endif

namespace gdi {

namespace {

struct Library {
    std::mutex mutex;  // FreeType's library is not safe for concurrent face creation and destruction
    FT_Library ft = nullptr;
    std::map<std::pair<std::string, int>, std::shared_ptr<FontFace>> faces;
    std::string defaultFile;
};

Library& TheLibrary() {
    static Library* lib = [] {
        // Kept for the process, even past an unload of the library that holds this layer: cairo may release faces
        // (calling back here) during static destruction or after the library's own objects are gone.
        auto* l = new Library;
        if (FT_Init_FreeType(&l->ft) != 0) l->ft = nullptr;
#if defined(VK_LEAK_CHECKED)
        __lsan_ignore_object(l);  // not a leak: deliberately never freed
#endif
        return l;
    }();
    return *lib;
}

const cairo_user_data_key_t kFaceKey{};

void DoneFace(void* data) {
    Library& lib = TheLibrary();
    std::lock_guard<std::mutex> lock(lib.mutex);
    FT_Done_Face(static_cast<FT_Face>(data));
}

}  // namespace

struct FontFace::Impl {};

FontFace::~FontFace() {
    if (cairoFace_) cairo_font_face_destroy(cairoFace_);
}

std::shared_ptr<FontFace> FontFace::Load(const std::string& path, int index) {
    if (path.empty()) return nullptr;
    Library& lib = TheLibrary();
    std::lock_guard<std::mutex> lock(lib.mutex);
    auto key = std::make_pair(path, index);
    auto found = lib.faces.find(key);
    if (found != lib.faces.end()) return found->second;
    if (!lib.ft) return nullptr;

    FT_Face ftFace = nullptr;
    if (FT_New_Face(lib.ft, path.c_str(), index, &ftFace) != 0 || !ftFace) return nullptr;
    if (!(ftFace->face_flags & FT_FACE_FLAG_SCALABLE)) {
        FT_Done_Face(ftFace);
        return nullptr;
    }
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
    if (cairo_font_face_status(cf) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(cf, &kFaceKey, ftFace, DoneFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(cf);
        FT_Done_Face(ftFace);
        return nullptr;
    }
    std::shared_ptr<FontFace> face(new FontFace);
    face->cairoFace_ = cf;
    face->family_ = ftFace->family_name ? ftFace->family_name : "";
    face->path_ = path;
    if (ftFace->units_per_EM > 0) {
        face->ascentEm_ = static_cast<double>(ftFace->ascender) / ftFace->units_per_EM;
        face->descentEm_ = -static_cast<double>(ftFace->descender) / ftFace->units_per_EM;
    }
    lib.faces.emplace(key, face);
    return face;
}

std::string FontFace::BuildFontFile() { return VK_CJK_FONT_FILE; }

void FontFace::SetDefaultFile(const std::string& path) {
    Library& lib = TheLibrary();
    std::lock_guard<std::mutex> lock(lib.mutex);
    lib.defaultFile = path;
}

std::shared_ptr<FontFace> FontFace::Default() {
    std::string file;
    {
        Library& lib = TheLibrary();
        std::lock_guard<std::mutex> lock(lib.mutex);
        file = lib.defaultFile;
    }
    if (!file.empty()) {
        if (auto face = Load(file)) return face;
    }
    return Load(BuildFontFile());
}

}  // namespace gdi
