// Render factory over platform/gdi.
#include "toolkit/SRenderFactory.h"

#include "toolkit/SBitmap.h"
#include "toolkit/SRenderTarget.h"

namespace toolkit {

// Makes render targets, bitmaps and fonts, answering null or false when a target or font
// description is invalid, and passes the current decoder factory to new bitmaps.
std::unique_ptr<IRenderTarget> SRenderFactory::CreateRenderTarget(int width, int height) {
    auto rt = std::make_unique<SRenderTarget>(width, height);
    if (!rt->IsValid()) return nullptr;
    return rt;
}

std::shared_ptr<IBitmap> SRenderFactory::CreateBitmap() { return std::make_shared<SBitmap>(decoder_); }

bool SRenderFactory::CreateFont(const std::string& description, FontDesc* font) {
    // Parsed into a local, so a failure leaves *font unchanged.
    FontDesc f;
    if (!f.Parse(description)) return false;
    *font = f;
    return true;
}

}  // namespace toolkit
