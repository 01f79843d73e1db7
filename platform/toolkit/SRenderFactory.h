// The layer's render factory: render targets over cairo surfaces, bitmaps, and fonts from descriptions. Every face
// maps to the one CJK font of platform/gdi (no fallback).
// UI thread only.
#pragma once

#include <memory>

#include "toolkit/IImgDecoderFactory.h"
#include "toolkit/IRenderTarget.h"

namespace toolkit {

class SRenderFactory : public IRenderFactory {
public:
    std::unique_ptr<IRenderTarget> CreateRenderTarget(int width, int height) override;
    std::shared_ptr<IBitmap> CreateBitmap() override;
    void SetImgDecoderFactory(std::shared_ptr<IImgDecoderFactory> decoder) override { decoder_ = std::move(decoder); }
    IImgDecoderFactory* GetImgDecoderFactory() const override { return decoder_.get(); }
    bool CreateFont(const std::string& description, FontDesc* font) override;

private:
    std::shared_ptr<IImgDecoderFactory> decoder_;
};

}  // namespace toolkit
