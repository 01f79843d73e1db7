// The beauty blend's vector paths give the per-byte formula's result for every pair of bytes, at the weights and
// sharpness the filter uses, and leave alpha alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "beauty/BeautyBlend.h"

namespace {

struct BlendCase {
    int weight;
    int sharpness;
};

class BeautyBlendTest : public testing::TestWithParam<BlendCase> {};

TEST_P(BeautyBlendTest, EveryPairOfBytesBlendsAsTheFormulaSays) {
    const BlendCase c = GetParam();
    // Every (picture, blur) pair of bytes once, in all three colour bytes of a pixel, and seven pixels more so that
    // each width of the vector paths leaves a tail to the next one.
    constexpr size_t kPixels = 65536 + 7;
    std::vector<uint8_t> pixels(kPixels * 4);
    std::vector<uint8_t> blurred(kPixels * 4);
    for (size_t p = 0; p < kPixels; ++p) {
        for (int b = 0; b < 3; ++b) {
            pixels[p * 4 + b] = static_cast<uint8_t>(p + b);
            blurred[p * 4 + b] = static_cast<uint8_t>((p >> 8) + b);
        }
        pixels[p * 4 + 3] = static_cast<uint8_t>(p * 7);
        blurred[p * 4 + 3] = static_cast<uint8_t>(p * 11);
    }
    const std::vector<uint8_t> before = pixels;
    beauty::Blend(pixels.data(), blurred.data(), pixels.size(), c.weight, c.sharpness);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t expected =
            i % 4 == 3 ? before[i] : beauty::BlendByte(before[i], blurred[i], c.weight, c.sharpness);
        ASSERT_EQ(pixels[i], expected) << "byte " << i << ": picture " << int(before[i]) << ", blur "
                                       << int(blurred[i]);
    }
}

// Weights of the levels and styles (0 for sharpening alone, up to 0.85 of 255), and the sharpness of every level.
INSTANTIATE_TEST_SUITE_P(LevelsAndStyles, BeautyBlendTest,
                         testing::Values(BlendCase{0, 2}, BlendCase{22, 0}, BlendCase{163, 2}, BlendCase{217, 7},
                                         BlendCase{255, 10}, BlendCase{1, 1}));

}  // namespace
