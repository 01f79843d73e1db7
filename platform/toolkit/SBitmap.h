// The layer's IBitmap: 32-bit straight-alpha BGRA pixels in memory, decoded and drawn through platform/gdi.
// UI thread only (one thread at a time).
#pragma once

#include <memory>
#include <vector>

#include "gdi/Surface.h"
#include "toolkit/IImgDecoderFactory.h"
#include "toolkit/IRenderTarget.h"

namespace toolkit {

class SBitmap : public IBitmap {
public:
    // Decodes with `decoder` when one is given, else with platform/gdi's decoder.
    explicit SBitmap(std::shared_ptr<IImgDecoderFactory> decoder = nullptr) : decoder_(std::move(decoder)) {}

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    const uint8_t* GetPixelBits() const override { return pixels_.data(); }
    uint8_t* LockPixelBits() override { return pixels_.data(); }
    void UnlockPixelBits() override { surface_.reset(); }
    int LoadFromFile(const std::string& path) override;
    int LoadFromMemory(const uint8_t* data, size_t size) override;
    bool Init(int width, int height, const uint8_t* bits) override;
    bool SaveToPng(const std::string& path) const override;

    // A premultiplied surface of the pixels, made on first use after a change.
    const gdi::Surface* GetSurface() const;
    bool InitFromSurface(const gdi::Surface& surface);

private:
    std::shared_ptr<IImgDecoderFactory> decoder_;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
    mutable std::unique_ptr<gdi::Surface> surface_;
};

}  // namespace toolkit
