// The picture of the synthetic cameras: eight vertical colour bars (white, yellow, cyan, green, magenta, red, blue,
// black, left to right) rendered into a frame of any raw format of dshow/PixelFormat.h, with the frame number in the
// first four bytes of the frame (little-endian), so tests can check plane layouts and frame order.
//
// Threads: functions of values, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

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
};

}  // namespace dshow
