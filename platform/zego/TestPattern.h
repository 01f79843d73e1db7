// The synthetic pictures of the stand-in's test controls: the frames a test's peers send.
// Frame n has Y(x, y) = (x + 2y + n) mod 256, U(x, y) = (64 + x + y) mod 256 and V(x, y) = (192 + x - y) mod 256;
// its BGRA form has B = x, G = y, R = n (mod 256) and A = 255. A receiver can tell a pattern frame and its number.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zego/I420Frame.h"

namespace zego {

class TestPattern {
public:
    static std::shared_ptr<I420Frame> Make(int width, int height, uint64_t index);
    // width x height pixels of B, G, R, A; empty for a size below 1.
    static std::vector<uint8_t> MakeBgra(int width, int height, uint64_t index);
    // Whether the frame is a pattern frame from Y row `fromRow` (and the chroma rows below it) on; rows above may
    // carry a filter's mark.
    static bool Matches(const I420Frame& frame, int fromRow = 0);
    // The pattern number (mod 256) read from Y row `fromRow`.
    static int IndexOf(const I420Frame& frame, int fromRow = 0);
};

}  // namespace zego
