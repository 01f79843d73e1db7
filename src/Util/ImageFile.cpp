// Picture files loaded through the toolkit's render factory.
#include "Util/ImageFile.h"

#include "Util/Log.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/SApplication.h"

namespace {

constexpr char kTag[] = "file";
constexpr char kNoFactoryLine[] = "load image fail: no render factory. path:%s";
constexpr char kLoadFailLine[] = "load image fail. result:%d path:%s";

}  // namespace

// The bitmap is handed out only after its load succeeded, so a caller needs just the null check
// and never sees one without a picture.
std::shared_ptr<toolkit::IBitmap> LoadImageFile(const std::string& path) {
    toolkit::SApplication* app = toolkit::SApplication::getSingletonPtr();
    toolkit::IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
    // Each missing link yields null, so the one check below covers no application, no factory and
    // no bitmap from the factory.
    std::shared_ptr<toolkit::IBitmap> bitmap = factory ? factory->CreateBitmap() : nullptr;
    if (!bitmap) {
        VKLOG_ERROR(kTag, kNoFactoryLine, path.c_str());
        return nullptr;
    }
    const int result = bitmap->LoadFromFile(path);
    if (result != 0) {
        VKLOG_ERROR(kTag, kLoadFailLine, result, path.c_str());
        return nullptr;
    }
    return bitmap;
}
