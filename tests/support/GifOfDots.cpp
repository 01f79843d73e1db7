// GIF files of one-pixel frames, written byte by byte.
#include "support/GifOfDots.h"

namespace vktest {

namespace {

void Put16(std::vector<uint8_t>& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

std::vector<uint8_t> GifOfDots(int width, int height, int frames, int disposal) {
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, static_cast<unsigned>(width));
    Put16(b, static_cast<unsigned>(height));
    b.insert(b.end(), {0x80, 0, 0, 0, 255, 0, 255, 0, 0});  // a global table of 2: green, red
    for (int i = 0; i < frames; ++i) {
        // Graphics control: disposal, 5 hundredths of a second, no transparency.
        b.insert(b.end(), {0x21, 0xF9, 4, static_cast<uint8_t>((disposal & 7) << 2), 5, 0, 0, 0});
        b.push_back(0x2C);
        Put16(b, static_cast<unsigned>(width > 0 ? i % width : 0));
        Put16(b, 0);
        Put16(b, 1);
        Put16(b, 1);
        b.push_back(0);
        // LZW with 2-bit minimum code size: clear (4), colour 1, end (5) in three 3-bit codes.
        b.insert(b.end(), {2, 2, 0x4C, 0x01, 0});
    }
    b.push_back(0x3B);
    return b;
}

}  // namespace vktest
