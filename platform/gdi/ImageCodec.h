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

// Null when the file is missing or cannot be decoded.
std::unique_ptr<Surface> DecodeImageFile(const std::string& path);
std::unique_ptr<Surface> DecodeImageMemory(const uint8_t* data, size_t size);

// Every frame of a GIF as stb_image composes it: straight-alpha BGRA rows (4 x width bytes a row) and the frame's
// delay in milliseconds. False when the data is not a readable GIF.
struct GifFrames {
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int> delaysMs;
};
bool DecodeGifFrames(const uint8_t* data, size_t size, GifFrames* out);

}  // namespace gdi
