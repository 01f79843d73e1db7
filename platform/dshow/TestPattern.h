// The picture of the synthetic cameras: eight vertical colour bars (white, yellow, cyan, green, magenta, red, blue,
// black, left to right) rendered into a frame of any raw format of dshow/PixelFormat.h, with the frame number in the
// first four bytes of the frame (little-endian), so tests can check plane layouts and frame order.
//
// A numbered camera also draws a frame code over the bottom eighth of the picture, which survives conversion, scaling
// and lossy coding: 64 bits as black and white blocks in two rows of 32 (most significant bit first, left to right,
// top row first), holding the frame number (24 bits), the capture time in ms of the clock layer (32 bits, modulo
// 2^32) and a check byte (the sum of the seven bytes before it, plus 0x5A), so that a receiver in another process can
// tell the frame, its order and its age.
//
// Threads: functions of values, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "dshow/PixelFormat.h"

namespace dshow {

class TestPattern {
public:
    static constexpr int kBars = 8;

    // The colour of bar `index` as 0xAARRGGBB.
    static uint32_t BarArgb(int index);
    // The bar a column belongs to.
    static int BarOfColumn(int x, int width) { return x * kBars / width; }
    // Renders the bars in `format` (raw formats only) into `frame` of FrameBytes(format, width, height) bytes.
    // False for an encoded format or a size of 0.
    static bool Render(PixelFormat format, int width, int height, uint8_t* frame);
    // The bars as I420 (Y, U, V planes, top-down), the encoders' input.
    static bool RenderI420(int width, int height, uint8_t* frame);
    static void StampFrameNumber(uint8_t* frame, uint32_t number);
    static uint32_t FrameNumber(const uint8_t* frame);

    struct FrameCode {
        uint32_t number = 0;  // 24 bits
        uint32_t timeMs = 0;  // the capture time modulo 2^32
        bool operator==(const FrameCode&) const = default;
    };
    static constexpr int kCodeColumns = 32;
    static constexpr int kCodeRows = 2;
    // Draws the code over the bottom eighth of a raw frame (pictures of at least 64 x 16). False for an encoded format
    // or a picture too small.
    static bool DrawCode(PixelFormat format, int width, int height, uint8_t* frame, FrameCode code);
    // Reads the code from the luma plane of a top-down picture (I420, NV12: its Y plane); none when the blocks hold no
    // code whose check byte matches.
    static std::optional<FrameCode> ReadCode(const uint8_t* luma, int stride, int width, int height);
};

}  // namespace dshow
