// The layer's render factory: render targets over cairo surfaces, bitmaps, and fonts from descriptions. Every face
// maps to the one CJK font of platform/gdi (no fallback).
// UI thread only.
#pragma once

#include "toolkit/IRenderTarget.h"

namespace toolkit {

class SRenderFactory : public IRenderFactory {
public:
    std::unique_ptr<IRenderTarget> CreateRenderTarget(int width, int height) override;
    std::shared_ptr<IBitmap> CreateBitmap() override;
    bool CreateFont(const std::string& description, FontDesc* font) override;
};

}  // namespace toolkit
