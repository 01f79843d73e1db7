// The colour-bar picture of the synthetic cameras, converted to each raw format with libyuv.
#include "TestPattern.h"

#include <libyuv.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace dshow {

namespace {

constexpr uint32_t kBarColors[TestPattern::kBars] = {0xFFFFFFFFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFF00FF00u,
                                                     0xFFFF00FFu, 0xFFFF0000u, 0xFF0000FFu, 0xFF000000u};

// The bars as top-down ARGB (libyuv's byte order B, G, R, A).
std::vector<uint8_t> BarsArgb(int width, int height) {
    std::vector<uint8_t> argb(static_cast<size_t>(width) * height * 4);
    for (int x = 0; x < width; ++x) {
        const uint32_t color = kBarColors[TestPattern::BarOfColumn(x, width)];
        const uint8_t pixel[4] = {uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16), uint8_t(color >> 24)};
        std::memcpy(&argb[static_cast<size_t>(x) * 4], pixel, 4);
    }
    for (int y = 1; y < height; ++y) {
        std::memcpy(&argb[static_cast<size_t>(y) * width * 4], argb.data(), static_cast<size_t>(width) * 4);
    }
    return argb;
}

}  // namespace

uint32_t TestPattern::BarArgb(int index) { return kBarColors[index]; }

bool TestPattern::Render(PixelFormat format, int width, int height, uint8_t* frame) {
    height = std::abs(height);
    if (width <= 0 || height <= 0 || InfoOf(format).encoded) {
        return false;
    }
    const std::vector<uint8_t> argb = BarsArgb(width, height);
    const uint8_t* src = argb.data();
    const int stride = width * 4;
    const int chromaWidth = (width + 1) / 2;
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    const size_t chromaBytes = static_cast<size_t>(chromaWidth) * ((height + 1) / 2);
    switch (format) {
        case PixelFormat::YUY2:
            return libyuv::ARGBToYUY2(src, stride, frame, width * 2, width, height) == 0;
        case PixelFormat::UYVY:
            return libyuv::ARGBToUYVY(src, stride, frame, width * 2, width, height) == 0;
        case PixelFormat::NV12:
            return libyuv::ARGBToNV12(src, stride, frame, width, frame + lumaBytes, chromaWidth * 2, width, height) ==
                   0;
        case PixelFormat::I420:
            return libyuv::ARGBToI420(src, stride, frame, width, frame + lumaBytes, chromaWidth,
                                      frame + lumaBytes + chromaBytes, chromaWidth, width, height) == 0;
        case PixelFormat::YV12:  // Y, then V, then U
            return libyuv::ARGBToI420(src, stride, frame, width, frame + lumaBytes + chromaBytes, chromaWidth,
                                      frame + lumaBytes, chromaWidth, width, height) == 0;
        case PixelFormat::Y800:
            return libyuv::ARGBToI400(src, stride, frame, width, width, height) == 0;
        case PixelFormat::RGB24:  // bottom-up: read the source upwards
            return libyuv::ARGBToRGB24(src, stride, frame, RowBytes(format, width), width, -height) == 0;
        case PixelFormat::RGB32:
        case PixelFormat::ARGB32:
            return libyuv::ARGBCopy(src, stride, frame, stride, width, -height) == 0;
        case PixelFormat::MJPG:
        case PixelFormat::H264:
            break;
    }
    return false;
}

bool TestPattern::RenderI420(int width, int height, uint8_t* frame) {
    return Render(PixelFormat::I420, width, height, frame);
}

void TestPattern::StampFrameNumber(uint8_t* frame, uint32_t number) {
    const uint8_t bytes[4] = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16), uint8_t(number >> 24)};
    std::memcpy(frame, bytes, 4);
}

uint32_t TestPattern::FrameNumber(const uint8_t* frame) {
    return uint32_t(frame[0]) | (uint32_t(frame[1]) << 8) | (uint32_t(frame[2]) << 16) | (uint32_t(frame[3]) << 24);
}

}  // namespace dshow
