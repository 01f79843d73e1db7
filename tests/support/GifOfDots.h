// Small GIF files made by tests: a screen of any size whose frames each draw one red dot, so a test can ask for many
// frames or a huge screen in a few hundred bytes.
//
// Threads: any thread (a pure function).
#pragma once

#include <cstdint>
#include <vector>

namespace vktest {

// A GIF89a screen of `width` x `height` with a global table of two colours (0 green, 1 red) and `frames` frames of
// one pixel each, frame i at (i % width, 0) in red, each with a graphics control of 50 ms and `disposal`.
std::vector<uint8_t> GifOfDots(int width, int height, int frames, int disposal = 0);

}  // namespace vktest
