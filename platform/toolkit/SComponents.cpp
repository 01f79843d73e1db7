// Component entries and the components themselves.
#include "toolkit/SComponents.h"

#include <cstring>
#include <map>
#include <mutex>

#include "toolkit/SBitmap.h"
#include "toolkit/SRenderFactory.h"
#include "toolkit/SSysResProvider.h"

namespace toolkit {

namespace {

// Holds a table from library name to a creator function, filled with the built-in components on
// first use. Find hands out a creator, and the caller runs it to get a Component with one pointer
// set. The table functions share one mutex and strip a ".dll" ending from names first. The
// translator manager and the picture decoder that the creators hand out are implemented here too.
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::mutex g_mutex;

std::map<std::string, ComponentCreator> Builtins() {
    std::map<std::string, ComponentCreator> m;
    m["render-gdi"] = [] {
        Component c;
        c.render = std::make_shared<SRenderFactory>();
        return c;
    };
    m["imgdecoder-gdip"] = [] {
        Component c;
        c.decoder = std::make_shared<SImgDecoderFactory>(false);
        return c;
    };
    m["imgdecoder-png"] = [] {
        // True limits this decoder to PNG data; the other decoder entry passes false.
        Component c;
        c.decoder = std::make_shared<SImgDecoderFactory>(true);
        return c;
    };
    m["translator"] = [] {
        Component c;
        c.translator = std::make_shared<STranslatorMgr>();
        return c;
    };
    m["soui-sys-resource"] = [] {
        Component c;
        c.resources = std::make_shared<SSysResProvider>();
        return c;
    };
    return m;
}

std::map<std::string, ComponentCreator>& Entries() {
    static std::map<std::string, ComponentCreator> entries = Builtins();
    return entries;
}

// "imgdecoder-png.dll" and "imgdecoder-png" name the same component.
std::string BaseName(const std::string& lib) {
    // The match is case-sensitive, so "imgdecoder-png.dll" loses its last 4 characters while an
    // ending ".DLL" is kept.
    if (lib.size() > 4 && lib.compare(lib.size() - 4, 4, ".dll") == 0) return lib.substr(0, lib.size() - 4);
    return lib;
}

}  // namespace

void STranslatorMgr::InstallLanguage(std::shared_ptr<STranslator> language) {
    if (language) languages_.push_back(std::move(language));
}

bool STranslatorMgr::tr(const std::wstring& text, const std::wstring& context, std::wstring* out) const {
    for (const auto& l : languages_) {
        // The first language that answers wins, so installation order is priority order.
        if (l->tr(text, context, out)) return true;
    }
    return false;
}

std::shared_ptr<IBitmap> SImgDecoderFactory::Decode(const uint8_t* data, size_t size) {
    if (!data || size == 0) return nullptr;
    // The size test comes first so that memcmp never reads past a short buffer.
    if (pngOnly_ && (size < 8 || std::memcmp(data, kPngSignature, 8) != 0)) return nullptr;
    // Made without a decoder factory, so the bitmap uses platform/gdi's decoder and does not call
    // back into this class.
    auto bmp = std::make_shared<SBitmap>();
    if (bmp->LoadFromMemory(data, size) != 0) return nullptr;
    return bmp;
}

ComponentCreator SComponents::Find(const std::string& libName) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Entries().find(BaseName(libName));
    // Returns a copy, so the creator runs outside the lock. An unknown name gives an empty
    // function, which must be tested before it is called.
    return it == Entries().end() ? ComponentCreator() : it->second;
}

void SComponents::Register(const std::string& libName, ComponentCreator creator) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Entries()[BaseName(libName)] = std::move(creator);
}

bool SComponents::Remove(const std::string& libName) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Entries().erase(BaseName(libName)) != 0;
}

void SComponents::Reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Drops registered extras and replacements as well as restoring removed entries.
    Entries() = Builtins();
}

}  // namespace toolkit
