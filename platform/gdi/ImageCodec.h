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

#include "gdi/Surface.h"

namespace gdi {

// Null when the file is missing or cannot be decoded.
std::unique_ptr<Surface> DecodeImageFile(const std::string& path);
std::unique_ptr<Surface> DecodeImageMemory(const uint8_t* data, size_t size);

}  // namespace gdi
