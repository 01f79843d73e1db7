// stb_image decoding into cairo surfaces; the one stb_image implementation of the project lives here.
#include "gdi/ImageCodec.h"

#include <cstdio>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace gdi {

namespace {

// Whether the picture's header gives a size within the limits (read without decoding a pixel).
bool WithinLimits(const uint8_t* data, size_t size) {
    if (!data || size == 0 || size > kMaxImageFileBytes) return false;
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp)) return false;
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide;
}

}  // namespace

std::unique_ptr<Surface> DecodeImageMemory(const uint8_t* data, size_t size) {
    if (!WithinLimits(data, size)) return nullptr;
    int w = 0, h = 0, comp = 0;
    stbi_uc* rgba = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, 4);
    if (!rgba) return nullptr;
    auto surface = Surface::Create(w, h);
    if (surface) {
        // RGBA to BGRA in place, then the surface premultiplies.
        const size_t n = static_cast<size_t>(w) * h;
        for (size_t i = 0; i < n; ++i) std::swap(rgba[i * 4], rgba[i * 4 + 2]);
        surface->CopyFromStraightBgra(rgba, w * 4);
    }
    stbi_image_free(rgba);
    return surface;
}

bool DecodeGifFrames(const uint8_t* data, size_t size, GifFrames* out) {
    if (!out || !WithinLimits(data, size)) return false;
    int* delays = nullptr;
    int w = 0, h = 0, count = 0, comp = 0;
    stbi_uc* rgba = stbi_load_gif_from_memory(data, static_cast<int>(size), &delays, &w, &h, &count, &comp, 4);
    if (!rgba) return false;
    GifFrames result;
    result.width = w;
    result.height = h;
    const size_t frameBytes = static_cast<size_t>(w) * h * 4;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> frame(rgba + i * frameBytes, rgba + (i + 1) * frameBytes);
        for (size_t p = 0; p < frameBytes; p += 4) std::swap(frame[p], frame[p + 2]);  // RGBA to BGRA
        result.frames.push_back(std::move(frame));
        result.delaysMs.push_back(delays ? delays[i] : 0);
    }
    stbi_image_free(rgba);
    if (delays) stbi_image_free(delays);
    *out = std::move(result);
    return true;
}

bool ReadImageFile(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes->clear();
    uint8_t buf[65536];
    size_t n = 0;
    bool tooLarge = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes->insert(bytes->end(), buf, buf + n);
        if (bytes->size() > kMaxImageFileBytes) {
            tooLarge = true;
            break;
        }
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return !tooLarge && !failed;
}

std::unique_ptr<Surface> DecodeImageFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!ReadImageFile(path, &bytes)) return nullptr;
    return DecodeImageMemory(bytes.data(), bytes.size());
}

}  // namespace gdi
