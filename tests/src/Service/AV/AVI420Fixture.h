// Small I420 frames of distinct values for the camera filter tests, with the picture turns they are checked against.
#pragma once

#include <cstdint>
#include <vector>

#include "Service/AV/AVFrameCheck.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace avtest {

// An I420 picture that owns its bytes (exactly its I420 size, so a write past it trips the address sanitizer) and a
// VideoFrame record pointing at them.
class I420Picture {
public:
    // Every byte differs from its neighbours: Y rows count up from `seed`, U and V from other starts.
    I420Picture(int width, int height, int seed = 0) : width_(width), height_(height) {
        I420LayoutOf(width, height, &layout_);
        bytes_.resize(static_cast<size_t>(layout_.total));
        for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<uint8_t>((i * 7 + seed * 13 + 1) % 251);
    }
    I420Picture(const I420Picture& other)
        : width_(other.width_), height_(other.height_), layout_(other.layout_), bytes_(other.bytes_) {}
    I420Picture& operator=(const I420Picture&) = delete;

    NS_VelkanliveSdk::VideoFrame* Frame() {
        frame_.width = width_;
        frame_.height = height_;
        frame_.size = static_cast<int32_t>(bytes_.size());
        frame_.data = bytes_.data();
        return &frame_;
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    uint8_t Y(int x, int y) const { return bytes_[static_cast<size_t>(y) * width_ + x]; }
    uint8_t U(int x, int y) const { return bytes_[layout_.ySize + static_cast<size_t>(y) * layout_.chromaWidth + x]; }
    uint8_t V(int x, int y) const {
        return bytes_[layout_.ySize + layout_.chromaSize + static_cast<size_t>(y) * layout_.chromaWidth + x];
    }
    int ChromaWidth() const { return layout_.chromaWidth; }
    int ChromaHeight() const { return layout_.chromaHeight; }

    // The picture turned: each plane read with its rows and/or columns reversed.
    std::vector<uint8_t> Turned(bool upsideDown, bool mirrored) const {
        std::vector<uint8_t> out(bytes_.size());
        auto plane = [&](size_t offset, int w, int h) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const int sy = upsideDown ? h - 1 - y : y;
                    const int sx = mirrored ? w - 1 - x : x;
                    out[offset + static_cast<size_t>(y) * w + x] = bytes_[offset + static_cast<size_t>(sy) * w + sx];
                }
            }
        };
        plane(0, width_, height_);
        plane(static_cast<size_t>(layout_.ySize), layout_.chromaWidth, layout_.chromaHeight);
        plane(static_cast<size_t>(layout_.ySize + layout_.chromaSize), layout_.chromaWidth, layout_.chromaHeight);
        return out;
    }

private:
    int width_;
    int height_;
    AVI420Layout layout_;
    std::vector<uint8_t> bytes_;
    NS_VelkanliveSdk::VideoFrame frame_;
};

}  // namespace avtest
