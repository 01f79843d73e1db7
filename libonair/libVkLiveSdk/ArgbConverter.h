// Converts the YUV frames handed to the client's video callbacks to 32-bit ARGB (B, G, R, A in memory, the
// VIDEO_FORMAT_ARGB32 the client draws) with libyuv. One converter for the core road's played streams and the vendor
// road's local and remote frames.
//
// Threads: any thread; no state.
#pragma once

#include <cstdint>
#include <vector>

namespace NS_VelkanliveSdk {

class ArgbConverter {
public:
    // Whether `format` (VideoFrameFormat) is one the converter takes: I420 or NV12.
    static bool converts(int format);
    // Converts width x height pixels of an I420 or NV12 frame of `size` bytes at `data` into `out`, which is made
    // anew (width x height x 4 bytes). The chroma planes follow the luma plane and hold (width + 1) / 2 by
    // (height + 1) / 2 samples (interleaved for NV12), so odd sizes keep their last column and row. False, with
    // "I420ToARGB failed." or "NV12ToARGB failed." logged, when the format is not taken, the frame does not cover its
    // planes or libyuv refuses it; `out` is then empty.
    static bool convert(int format, int width, int height, int64_t size, const uint8_t* data,
                        std::vector<uint8_t>& out);
};

}  // namespace NS_VelkanliveSdk
