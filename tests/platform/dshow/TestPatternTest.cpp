// The synthetic cameras' picture in every raw format: plane layouts, row order and the frame number.
#include <gtest/gtest.h>

#include <vector>

#include "dshow/TestPattern.h"

namespace dshow {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 8;
constexpr int kLuma = kWidth * kHeight;
constexpr int kChroma = kLuma / 4;
// Middle columns of the bars used below.
constexpr int kWhite = 4;
constexpr int kYellow = 12;
constexpr int kBlue = 52;
constexpr int kBlack = 60;

std::vector<uint8_t> Rendered(PixelFormat format) {
    std::vector<uint8_t> frame(FrameBytes(format, kWidth, kHeight));
    EXPECT_TRUE(TestPattern::Render(format, kWidth, kHeight, frame.data()));
    return frame;
}

TEST(TestPatternTest, PlanarFormatsPlaceTheirPlanes) {
    // Row 1 (row 0 holds the frame number in its first bytes).
    const std::vector<uint8_t> i420 = Rendered(PixelFormat::I420);
    EXPECT_EQ(i420[kWidth + kWhite], 235);
    EXPECT_EQ(i420[kWidth + kBlack], 16);
    const uint8_t blueU = i420[kLuma + kBlue / 2];
    const uint8_t blueV = i420[kLuma + kChroma + kBlue / 2];
    EXPECT_GT(blueU, 200);
    EXPECT_LT(blueV, 128);

    const std::vector<uint8_t> yv12 = Rendered(PixelFormat::YV12);  // V before U
    EXPECT_EQ(yv12[kLuma + kBlue / 2], blueV);
    EXPECT_EQ(yv12[kLuma + kChroma + kBlue / 2], blueU);

    const std::vector<uint8_t> nv12 = Rendered(PixelFormat::NV12);  // U and V interleaved
    EXPECT_EQ(nv12[kLuma + kBlue], blueU);
    EXPECT_EQ(nv12[kLuma + kBlue + 1], blueV);

    const std::vector<uint8_t> y800 = Rendered(PixelFormat::Y800);
    ASSERT_EQ(y800.size(), static_cast<size_t>(kLuma));
    EXPECT_EQ(y800[kWidth + kWhite], 235);
}

TEST(TestPatternTest, PackedFormatsOrderTheirBytes) {
    const std::vector<uint8_t> yuy2 = Rendered(PixelFormat::YUY2);  // Y0 U Y1 V
    const std::vector<uint8_t> uyvy = Rendered(PixelFormat::UYVY);  // U Y0 V Y1
    const int pair = (kWidth + kBlue) * 2;
    EXPECT_EQ(yuy2[pair], uyvy[pair + 1]);
    EXPECT_EQ(yuy2[pair + 1], uyvy[pair]);
    EXPECT_GT(yuy2[pair + 1], 200);  // blue: high U

    // RGB: B, G, R (and X or A) per pixel, rows bottom-up with lines padded to 4 bytes.
    const std::vector<uint8_t> rgb24 = Rendered(PixelFormat::RGB24);
    const int line = RowBytes(PixelFormat::RGB24, kWidth);
    EXPECT_EQ(rgb24[line + kYellow * 3], 0);
    EXPECT_EQ(rgb24[line + kYellow * 3 + 1], 255);
    EXPECT_EQ(rgb24[line + kYellow * 3 + 2], 255);
    const std::vector<uint8_t> argb = Rendered(PixelFormat::ARGB32);
    EXPECT_EQ(argb[kWidth * 4 + kBlue * 4], 255);
    EXPECT_EQ(argb[kWidth * 4 + kBlue * 4 + 2], 0);
    EXPECT_EQ(argb[kWidth * 4 + kBlue * 4 + 3], 255);
    EXPECT_EQ(Rendered(PixelFormat::RGB32), argb);
}

TEST(TestPatternTest, FramesCarryTheirNumberAndEncodedFormatsAreNotRendered) {
    std::vector<uint8_t> frame = Rendered(PixelFormat::YUY2);
    TestPattern::StampFrameNumber(frame.data(), 0x01020304);
    EXPECT_EQ(TestPattern::FrameNumber(frame.data()), 0x01020304u);
    EXPECT_EQ(frame[0], 0x04);
    std::vector<uint8_t> encoded(FrameBytes(PixelFormat::H264, kWidth, kHeight));
    EXPECT_FALSE(TestPattern::Render(PixelFormat::H264, kWidth, kHeight, encoded.data()));
    EXPECT_FALSE(TestPattern::Render(PixelFormat::YUY2, 0, kHeight, encoded.data()));
}

}  // namespace
}  // namespace dshow
