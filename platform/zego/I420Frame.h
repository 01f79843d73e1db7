// A tightly packed I420 picture as the Zego stand-in moves it between its parties: the Y plane, then U, then V, each
// chroma plane (width + 1) / 2 by (height + 1) / 2.
//
// Threads: a frame is filled by its maker and then shared read-only (std::shared_ptr<const I420Frame>).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zego {

class I420Frame {
public:
    // A zero-filled frame of that size; null for a size below 1.
    static std::shared_ptr<I420Frame> Make(int width, int height);
    // A copy of planes with strides; null for a bad size or a missing plane.
    static std::shared_ptr<I420Frame> FromPlanes(const uint8_t* y, int yStride, const uint8_t* u, int uStride,
                                                 const uint8_t* v, int vStride, int width, int height);
    // A conversion of 32-bit B, G, R, A pixels (libyuv); null for a bad size or missing data.
    static std::shared_ptr<I420Frame> FromBgra(const uint8_t* bgra, int stride, int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int ChromaWidth() const { return (width_ + 1) / 2; }
    int ChromaHeight() const { return (height_ + 1) / 2; }
    uint8_t* Y() { return data_.data(); }
    uint8_t* U() { return Y() + static_cast<size_t>(width_) * height_; }
    uint8_t* V() { return U() + static_cast<size_t>(ChromaWidth()) * ChromaHeight(); }
    const uint8_t* Y() const { return data_.data(); }
    const uint8_t* U() const { return Y() + static_cast<size_t>(width_) * height_; }
    const uint8_t* V() const { return U() + static_cast<size_t>(ChromaWidth()) * ChromaHeight(); }
    const std::vector<uint8_t>& Data() const { return data_; }
    size_t Size() const { return data_.size(); }
    // The capture time in ms of the clock layer, where the source gives one.
    uint64_t timestampMs = 0;

    // The bytes an I420 frame of that size needs.
    static size_t SizeFor(int width, int height);

private:
    I420Frame(int width, int height);

    int width_;
    int height_;
    std::vector<uint8_t> data_;
};

}  // namespace zego
