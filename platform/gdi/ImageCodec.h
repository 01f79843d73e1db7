// Picture files decoded with stb_image: PNG, JPEG, BMP and the first frame of a GIF, into premultiplied surfaces.
//
// Not provided: encoding other than PNG (Surface::WritePng), animation, colour management, EXIF orientation.
//
// Threads: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdi/Surface.h"

namespace gdi {

// The decoder's limits: a file of more than kMaxImageFileBytes is not read, and a picture wider or taller than
// kMaxImageSide pixels is refused from its header, before any pixel is decoded.
constexpr size_t kMaxImageFileBytes = size_t{1} << 30;
constexpr int kMaxImageSide = 16384;

// Null when the file is missing, cannot be decoded or is beyond the limits.
std::unique_ptr<Surface> DecodeImageFile(const std::string& path);
std::unique_ptr<Surface> DecodeImageMemory(const uint8_t* data, size_t size);
// Every byte of a picture file; false when it cannot be read or is larger than kMaxImageFileBytes.
bool ReadImageFile(const std::string& path, std::vector<uint8_t>* bytes);

// Every frame of a GIF as stb_image composes it: straight-alpha BGRA rows (4 x width bytes a row) and the frame's
// delay in milliseconds. False when the data is not a readable GIF or is beyond the limits.
struct GifFrames {
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int> delaysMs;
};
bool DecodeGifFrames(const uint8_t* data, size_t size, GifFrames* out);

}  // namespace gdi
