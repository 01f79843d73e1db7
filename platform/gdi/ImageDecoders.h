// The per-format decoders behind gdi::DecodeImageMemory. Each checks the declared size with ImageSizeAllowed before
// it decodes a pixel, and answers null for anything it cannot read whole.
//
// Threads: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gdi/Surface.h"

namespace gdi {

std::unique_ptr<Surface> DecodeJpeg(const uint8_t* data, size_t size);
std::unique_ptr<Surface> DecodePng(const uint8_t* data, size_t size);
std::unique_ptr<Surface> DecodeBmp(const uint8_t* data, size_t size);
// The first frame, composed as GifReader composes it.
std::unique_ptr<Surface> DecodeGifFirstFrame(const uint8_t* data, size_t size);

}  // namespace gdi
