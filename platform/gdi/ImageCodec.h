// Picture files decoded by the maintained decoders of the system: JPEG with libjpeg-turbo, PNG with libpng, GIF with
// giflib (GifReader, one frame at a time) and BMP with a strict reader of our own, into premultiplied surfaces.
// Pictures come from servers (pages, avatars, skins): the size a header declares is checked against the limit
// before any pixel is decoded, and the file's bytes must hold what the header promises.
//
// Not provided: encoding other than PNG (Surface::WritePng), colour management, EXIF orientation, BMP compression
// other than none and bit fields, 16-bit BMP, JPEG in the YCCK/CMYK space of anything but Adobe's inverted form.
//
// Threads: any thread; the limit is process-wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdi/Surface.h"

namespace gdi {

constexpr int kDefaultMaxImageSide = 8192;
// Encoded files larger than this are not read.
constexpr size_t kMaxImageFileBytes = size_t{256} << 20;

// The largest picture that is decoded: a wider or taller one is refused from its header. A value that is not positive
// restores the default (8192 × 8192).
void SetMaxImageSize(int width, int height);
int MaxImageWidth();
int MaxImageHeight();
// Whether a picture of that size may be decoded.
bool ImageSizeAllowed(int64_t width, int64_t height);

// Null when the file is missing, too large, of another format, damaged or beyond the size limit. A GIF gives its first
// frame.
std::unique_ptr<Surface> DecodeImageFile(const std::string& path);
std::unique_ptr<Surface> DecodeImageMemory(const uint8_t* data, size_t size);
// Every byte of a picture file; false when it is no regular file, cannot be read or is larger than kMaxImageFileBytes.
bool ReadImageFile(const std::string& path, std::vector<uint8_t>* bytes);

}  // namespace gdi
