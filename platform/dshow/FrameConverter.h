// The conversions of the stand-in's converter filter, as a machine with the usual converters has them: MJPG to
// RGB32 (libyuv's MJPEG decoder), and RGB24, I420, NV12, YUY2 and UYVY to RGB32, I420 and YUY2 (libyuv); every source
// but RGB24 also to RGB24 (through RGB32). RGB frames are bottom-up on both sides, YUV frames top-down.
//
// Threads: one object per converter; Convert runs on the delivering thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dshow/PixelFormat.h"

namespace dshow {

class FrameConverter {
public:
    static bool Supports(PixelFormat from, PixelFormat to);
    // The output formats of a source format, in the order a converter offers them.
    static std::vector<PixelFormat> OutputsOf(PixelFormat from);

    // Converts one frame of width x |height|. False when the pair is not supported, a buffer is short or the
    // picture cannot be decoded.
    bool Convert(PixelFormat from, const uint8_t* source, size_t sourceBytes, PixelFormat to, uint8_t* target,
                 size_t targetBytes, int width, int height);

private:
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> argb_;  // the RGB32 step of an RGB24 target
};

}  // namespace dshow
