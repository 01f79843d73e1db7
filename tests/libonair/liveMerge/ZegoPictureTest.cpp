// The still picture's I420 conversion: every byte as its formulas give it, at sizes that take the sixteen-pixel steps,
// the single pixels after them and both.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "liveMerge/impl_zego/ZegoPicture.h"

namespace {

// The formulas of ZegoPicture.h, one pixel and one block at a time.
std::vector<uint8_t> ByTheFormulas(const std::vector<uint8_t>& bgra, int width, int height) {
    // Each chroma plane holds one byte per 2x2 block: 16x2 gives 8, and 32 + 2 * 8 = 48 bytes in
    // all.
    const size_t chroma = static_cast<size_t>(width / 2) * (height / 2);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height + 2 * chroma);
    // Channels lie in the order b, g, r; the fourth byte is not used by the formulas.
    auto at = [&](int x, int y, int channel) { return int{bgra[(static_cast<size_t>(y) * width + x) * 4 + channel]}; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // White gives (220 * 255 + 128) >> 8 = 219, plus 16 = 235; black gives 16.
            out[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>(((66 * at(x, y, 2) + 129 * at(x, y, 1) + 25 * at(x, y, 0) + 128) >> 8) + 16);
        }
    }
    // The planes follow each other without gaps: luma, then u, then v.
    uint8_t* u = out.data() + static_cast<size_t>(width) * height;
    uint8_t* v = u + chroma;
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            // Adding 2 before dividing rounds to nearest: 0, 0, 0, 255 gives 257 / 4 = 64, not 63.
            auto average = [&](int channel) {
                return (at(2 * x, 2 * y, channel) + at(2 * x + 1, 2 * y, channel) + at(2 * x, 2 * y + 1, channel) +
                        at(2 * x + 1, 2 * y + 1, channel) + 2) /
                       4;
            };
            const int b = average(0);
            const int g = average(1);
            const int r = average(2);
            const size_t i = static_cast<size_t>(y) * (width / 2) + x;
            // The sum can be negative, and the shift rounds down where a division would not: r = g
            // = 255, b = 0 gives -28432 >> 8 = -112, so 16.
            u[i] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            v[i] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
    }
    return out;
}

TEST(ZegoPictureTest, EveryByteFollowsTheFormulas) {
    // A fixed seed repeats the same pictures on every run.
    std::mt19937 random(79);
    // 16, 32, 48 and 1920 are whole sixteens, 20 and 36 leave four pixels over, and 12, 4 and 2
    // stay below one step.
    const struct {
        int width;
        int height;
    } sizes[] = {{16, 2}, {32, 4}, {48, 6}, {20, 4}, {36, 8}, {12, 8}, {4, 4}, {2, 2}, {1920, 8}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        std::vector<uint8_t> bgra(static_cast<size_t>(size.width) * size.height * 4);
        for (uint8_t& byte : bgra) byte = static_cast<uint8_t>(random());
        // The extremes of every channel somewhere in the picture.
        for (size_t i = 0; i < 8 && i * 4 + 3 < bgra.size(); ++i) {
            // Channels 0 and 2 follow bit 0 of i, channels 1 and 3 bit 1: pixel 1 is 255, 0, 255,
            // 0.
            for (int c = 0; c < 4; ++c) bgra[i * 4 + c] = (i >> (c % 2)) % 2 ? 255 : 0;
        }
        // The filler makes a byte left unwritten show up as a difference, unless 0xee is its right
        // value.
        std::vector<uint8_t> i420(static_cast<size_t>(size.width) * size.height * 3 / 2, 0xee);
        VKLiveMergeInter::BgraToI420(bgra.data(), size.width, size.height, i420.data());
        EXPECT_EQ(i420, ByTheFormulas(bgra, size.width, size.height));
    }
}

}  // namespace
