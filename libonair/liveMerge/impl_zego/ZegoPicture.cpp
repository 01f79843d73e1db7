// The still picture of a media-file stream: decoding through Debian's stb_image and the I420 conversion.
#include "liveMerge/impl_zego/ZegoPicture.h"

#include <stb_image.h>

#include <memory>

namespace VKLiveMergeInter {
namespace {

int RoundUp4(int value) { return (value + 3) / 4 * 4; }

}  // namespace

bool LoadBgraPicture(const std::string& path, BgraPicture* out) {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load(path.c_str(), &width, &height, &channels, 0),
                                                     stbi_image_free);
    if (!pixels || width <= 0 || height <= 0 || channels < 1 || channels > 4) {
        return false;
    }
    BgraPicture picture;
    picture.width = RoundUp4(width);
    picture.height = RoundUp4(height);
    picture.data.assign(static_cast<size_t>(picture.width) * picture.height * 4, 0);
    for (size_t i = 3; i < picture.data.size(); i += 4) {
        picture.data[i] = 255;
    }
    for (int y = 0; y < height; ++y) {
        const stbi_uc* src = pixels.get() + static_cast<size_t>(y) * width * channels;
        uint8_t* dst = picture.data.data() + static_cast<size_t>(y) * picture.width * 4;
        for (int x = 0; x < width; ++x, src += channels, dst += 4) {
            const bool colour = channels >= 3;
            dst[0] = colour ? src[2] : src[0];
            dst[1] = colour ? src[1] : src[0];
            dst[2] = src[0];
        }
    }
    *out = std::move(picture);
    return true;
}

void BgraToI420(const uint8_t* bgra, int width, int height, uint8_t* i420) {
    uint8_t* yPlane = i420;
    uint8_t* uPlane = yPlane + static_cast<size_t>(width) * height;
    uint8_t* vPlane = uPlane + static_cast<size_t>(width / 2) * (height / 2);
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bgra + y * stride;
        for (int x = 0; x < width; ++x) {
            const int b = row[x * 4];
            const int g = row[x * 4 + 1];
            const int r = row[x * 4 + 2];
            yPlane[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        }
    }
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            int r = 0;
            int g = 0;
            int b = 0;
            for (int dy = 0; dy < 2; ++dy) {
                const uint8_t* p = bgra + (2 * y + dy) * stride + 2 * x * 4;
                b += p[0] + p[4];
                g += p[1] + p[5];
                r += p[2] + p[6];
            }
            r = (r + 2) / 4;
            g = (g + 2) / 4;
            b = (b + 2) / 4;
            const size_t at = static_cast<size_t>(y) * (width / 2) + x;
            uPlane[at] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            vPlane[at] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
    }
}

}  // namespace VKLiveMergeInter
