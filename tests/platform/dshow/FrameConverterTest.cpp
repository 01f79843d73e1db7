// The converter's frame conversions: every supported pair keeps the colour bars, every other pair is refused.
#include <gtest/gtest.h>
#include <libyuv.h>

#include <cstdlib>
#include <vector>

#include "dshow/FrameConverter.h"
#include "dshow/PatternEncoder.h"
#include "dshow/TestPattern.h"

namespace dshow {
namespace {

// Checks frame conversion by colour: a test pattern is made in the source format, converted,
// brought to ARGB through libyuv and sampled once in each colour bar. Source and AsArgb are the
// two ends of that path, and the parameterised test runs it for each listed pair. A separate test
// covers pairs that Supports must deny and source frames too short to convert. Both frame
// dimensions are shared by all helpers, so strides and plane offsets follow from them.
constexpr int kWidth = 64;
constexpr int kHeight = 16;

std::vector<uint8_t> Source(PixelFormat format) {
    // MJPG has no fixed frame size, so its source comes from the encoder, whose returned vector
    // sets the length; the other formats are rendered into a buffer of FrameBytes.
    if (format == PixelFormat::MJPG) {
        PatternEncoder encoder(format, kWidth, kHeight, 333333);
        bool keyFrame = false;
        return encoder.Encode(0, keyFrame);
    }
    std::vector<uint8_t> frame(FrameBytes(format, kWidth, kHeight));
    TestPattern::Render(format, kWidth, kHeight, frame.data());
    return frame;
}

// The converted frame as top-down ARGB, through libyuv.
std::vector<uint8_t> AsArgb(PixelFormat format, const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> argb(kWidth * kHeight * 4);
    const int luma = kWidth * kHeight;
    switch (format) {
        case PixelFormat::RGB32:
            // The negative height makes libyuv flip the image, since the RGB formats are stored
            // bottom row first; without it the rows would come out upside down.
            libyuv::ARGBCopy(frame.data(), kWidth * 4, argb.data(), kWidth * 4, kWidth, -kHeight);
            break;
        case PixelFormat::I420:
            // The planes lie one after another: 1024 bytes of luma, then U at 1024 and V at 1024 *
            // 5 / 4 = 1280, each chroma plane 32 bytes wide and 8 rows high.
            libyuv::I420ToARGB(frame.data(), kWidth, frame.data() + luma, kWidth / 2, frame.data() + luma * 5 / 4,
                               kWidth / 2, argb.data(), kWidth * 4, kWidth, kHeight);
            break;
        case PixelFormat::YUY2:
            libyuv::YUY2ToARGB(frame.data(), kWidth * 2, argb.data(), kWidth * 4, kWidth, kHeight);
            break;
        case PixelFormat::RGB24:
            libyuv::RGB24ToARGB(frame.data(), kWidth * 3, argb.data(), kWidth * 4, kWidth, -kHeight);
            break;
        default:
            // This failure doesn't end the test; the zero-filled ARGB frame is still returned and
            // compared.
            ADD_FAILURE() << "no reference for this format";
    }
    return argb;
}

struct Pair {
    PixelFormat from;
    PixelFormat to;
};

class FrameConverterPairTest : public ::testing::TestWithParam<Pair> {};

TEST_P(FrameConverterPairTest, KeepsTheColourBars) {
    const Pair pair = GetParam();
    ASSERT_TRUE(FrameConverter::Supports(pair.from, pair.to));
    const std::vector<uint8_t> source = Source(pair.from);
    std::vector<uint8_t> target(FrameBytes(pair.to, kWidth, kHeight));
    FrameConverter converter;
    ASSERT_TRUE(converter.Convert(pair.from, source.data(), source.size(), pair.to, target.data(), target.size(),
                                  kWidth, kHeight));
    const std::vector<uint8_t> argb = AsArgb(pair.to, target);
    for (int bar = 0; bar < TestPattern::kBars; ++bar) {
        const uint32_t expected = TestPattern::BarArgb(bar);
        // Takes the middle of the bar, away from the edges where subsampled chroma mixes
        // neighbouring colours. With eight bars, for example, bar 3 would give 3 * 64 / 8 + 8 / 2
        // = 28.
        const int x = bar * kWidth / TestPattern::kBars + kWidth / TestPattern::kBars / 2;
        const uint8_t* pixel = &argb[(kHeight / 2 * kWidth + x) * 4];
        // libyuv's ARGB lies in memory as blue, green, red, alpha, so byte 0 is compared with the
        // lowest byte of the expected value. The tolerance absorbs YUV rounding and JPEG loss.
        EXPECT_NEAR(pixel[0], expected & 0xFF, 12) << "bar " << bar;
        EXPECT_NEAR(pixel[1], (expected >> 8) & 0xFF, 12) << "bar " << bar;
        EXPECT_NEAR(pixel[2], (expected >> 16) & 0xFF, 12) << "bar " << bar;
    }
}

// Each target here is RGB32, RGB24, I420 or YUY2, the formats AsArgb can read; a pair with another
// target needs a new case there first.
INSTANTIATE_TEST_SUITE_P(
    Supported, FrameConverterPairTest,
    ::testing::Values(Pair{PixelFormat::MJPG, PixelFormat::RGB32}, Pair{PixelFormat::RGB24, PixelFormat::RGB32},
                      Pair{PixelFormat::RGB24, PixelFormat::I420}, Pair{PixelFormat::RGB24, PixelFormat::YUY2},
                      Pair{PixelFormat::I420, PixelFormat::RGB32}, Pair{PixelFormat::I420, PixelFormat::YUY2},
                      Pair{PixelFormat::NV12, PixelFormat::RGB32}, Pair{PixelFormat::NV12, PixelFormat::I420},
                      Pair{PixelFormat::NV12, PixelFormat::YUY2}, Pair{PixelFormat::YUY2, PixelFormat::RGB32},
                      Pair{PixelFormat::YUY2, PixelFormat::I420}, Pair{PixelFormat::UYVY, PixelFormat::RGB32},
                      Pair{PixelFormat::UYVY, PixelFormat::YUY2}, Pair{PixelFormat::YUY2, PixelFormat::RGB24},
                      Pair{PixelFormat::MJPG, PixelFormat::RGB24}, Pair{PixelFormat::NV12, PixelFormat::RGB24}));

TEST(FrameConverterTest, RefusesOtherPairsAndShortFrames) {
    EXPECT_FALSE(FrameConverter::Supports(PixelFormat::MJPG, PixelFormat::YUY2));
    EXPECT_FALSE(FrameConverter::Supports(PixelFormat::Y800, PixelFormat::RGB32));
    EXPECT_FALSE(FrameConverter::Supports(PixelFormat::YV12, PixelFormat::I420));
    EXPECT_FALSE(FrameConverter::Supports(PixelFormat::NV12, PixelFormat::UYVY));
    EXPECT_FALSE(FrameConverter::Supports(PixelFormat::H264, PixelFormat::RGB32));
    EXPECT_FALSE(FrameConverter::Supports(PixelFormat::RGB24, PixelFormat::RGB24));
    EXPECT_FALSE(FrameConverter::Supports(PixelFormat::Y800, PixelFormat::RGB24));
    // An NV12 frame of 64 x 16 takes 1536 bytes, so 10 are too few, and 10 zero bytes are no JPEG
    // image either. The target has its full size, so the refusal must come from the source.
    std::vector<uint8_t> shortFrame(10);
    std::vector<uint8_t> target(FrameBytes(PixelFormat::RGB32, kWidth, kHeight));
    FrameConverter converter;
    EXPECT_FALSE(converter.Convert(PixelFormat::NV12, shortFrame.data(), shortFrame.size(), PixelFormat::RGB32,
                                   target.data(), target.size(), kWidth, kHeight));
    EXPECT_FALSE(converter.Convert(PixelFormat::MJPG, shortFrame.data(), shortFrame.size(), PixelFormat::RGB32,
                                   target.data(), target.size(), kWidth, kHeight));
}

}  // namespace
}  // namespace dshow
