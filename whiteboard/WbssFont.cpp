// Loads the whiteboard font once.
#include "WbssFont.h"

#include <memory>
#include <string>

#include "WbssUtil.h"
#include "gdi/Gdiplus.h"
#include "win/LibraryUnload.h"

namespace VKLiveWbss {

namespace {
const wchar_t kFontFile[] = L"/uires/font/wbss_font.ttf";
const wchar_t kFallbackFamily[] = L"Arial";
}  // namespace

const Gdiplus::FontFamily& WhiteboardFontFamily() {
    static const Gdiplus::FontFamily* family = [] {
        std::wstring name;
        std::unique_ptr<Gdiplus::FontFamily> loaded = LoadPrivateFont(ModuleDirectory() + kFontFile, name);
        if (!loaded) loaded = std::make_unique<Gdiplus::FontFamily>(kFallbackFamily);
        const Gdiplus::FontFamily* kept = loaded.release();  // kept for the process; freed when the library unloads
        win::FreeOnLibraryUnload([kept] { delete kept; });
        return kept;
    }();
    return *family;
}

}  // namespace VKLiveWbss
