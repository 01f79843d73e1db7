// The ARGB conversion of frames for the client: odd sizes against libyuv on planes laid out with rounded-up chroma,
// known colours, and frames that cannot be converted.
#include <gtest/gtest.h>
#include <libyuv.h>

#include <vector>

#include "libVkLiveSdk/ArgbConverter.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "libonair/LogCapture.h"

namespace {

using NS_VelkanliveSdk::ArgbConverter;
using NS_VelkanliveSdk::VIDEO_FORMAT_I420;
using NS_VelkanliveSdk::VIDEO_FORMAT_NV12;
using onair_test::LogCapture;

// A frame of the given size with every byte different along each row, so a misplaced plane shows.
std::vector<uint8_t> Planes(int width, int height) {
    const size_t size =
        static_cast<size_t>(width) * height + 2 * static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(16 + (i * 37) % 220);
    return data;
}

std::vector<uint8_t> LibyuvArgb(int format, int width, int height, const std::vector<uint8_t>& planes) {
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    std::vector<uint8_t> argb(static_cast<size_t>(width) * height * 4);
    const uint8_t* y = planes.data();
    const uint8_t* chroma = y + static_cast<size_t>(width) * height;
    int ret = -1;
    if (format == VIDEO_FORMAT_I420) {
        ret = libyuv::I420ToARGB(y, width, chroma, cw, chroma + static_cast<size_t>(cw) * ch, cw, argb.data(),
                                 width * 4, width, height);
    } else {
        ret = libyuv::NV12ToARGB(y, width, chroma, cw * 2, argb.data(), width * 4, width, height);
    }
    EXPECT_EQ(0, ret);
    return argb;
}

TEST(ArgbConverterTest, OddAndEvenSizesMatchLibyuvWithRoundedUpChroma) {
    struct Case {
        int format;
        int width;
        int height;
    };
    const Case cases[] = {
        {VIDEO_FORMAT_I420, 641, 481}, {VIDEO_FORMAT_NV12, 641, 481}, {VIDEO_FORMAT_I420, 640, 480},
        {VIDEO_FORMAT_NV12, 640, 480}, {VIDEO_FORMAT_I420, 1, 1},     {VIDEO_FORMAT_NV12, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height);
        const std::vector<uint8_t> planes = Planes(c.width, c.height);
        std::vector<uint8_t> out;
        ASSERT_TRUE(ArgbConverter::convert(c.format, c.width, c.height, static_cast<int64_t>(planes.size()),
                                           planes.data(), out));
        EXPECT_EQ(static_cast<size_t>(c.width) * c.height * 4, out.size());
        EXPECT_EQ(LibyuvArgb(c.format, c.width, c.height, planes), out);
    }
}

TEST(ArgbConverterTest, LastRowAndColumnOfAnOddFrameTakeTheirOwnChroma) {
    // 3 x 3 I420: the chroma sample of the last column and row is pure red (V high), the others neutral grey.
    const int w = 3;
    const int h = 3;
    std::vector<uint8_t> planes(9 + 4 + 4, 128);
    for (int i = 0; i < 9; ++i) planes[i] = 81;  // the luma of pure red in BT.601 limited range
    planes[9 + 3] = 90;                          // U of the chroma sample (1, 1)
    planes[13 + 3] = 240;                        // V of the chroma sample (1, 1)
    std::vector<uint8_t> out;
    ASSERT_TRUE(
        ArgbConverter::convert(VIDEO_FORMAT_I420, w, h, static_cast<int64_t>(planes.size()), planes.data(), out));
    const uint8_t* corner = out.data() + (2 * w + 2) * 4;  // B, G, R, A
    EXPECT_GT(corner[2], 230);
    EXPECT_LT(corner[1], 30);
    EXPECT_LT(corner[0], 30);
    EXPECT_EQ(255, corner[3]);
    const uint8_t* first = out.data();  // neutral chroma: grey
    EXPECT_NEAR(first[0], first[2], 2);
    EXPECT_NEAR(first[1], first[2], 2);
}

TEST(ArgbConverterTest, FramesThatCannotBeConvertedGiveTheirLineAndNothing) {
    struct Case {
        const char* name;
        int format;
        int width;
        int height;
        int cut;  // bytes taken off the frame's length
        bool nullData;
        const char* line;
    };
    const Case cases[] = {
        {"I420 one byte short", VIDEO_FORMAT_I420, 641, 481, 1, false, "I420ToARGB failed."},
        {"NV12 one byte short", VIDEO_FORMAT_NV12, 641, 481, 1, false, "NV12ToARGB failed."},
        {"I420 without data", VIDEO_FORMAT_I420, 4, 2, 0, true, "I420ToARGB failed."},
        {"NV12 of no width", VIDEO_FORMAT_NV12, 0, 2, 0, false, "NV12ToARGB failed."},
        {"I420 of negative height", VIDEO_FORMAT_I420, 4, -2, 0, false, "I420ToARGB failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const std::vector<uint8_t> planes = Planes(c.width > 0 ? c.width : 4, c.height > 0 ? c.height : 2);
        std::vector<uint8_t> out(8, 1);
        EXPECT_FALSE(ArgbConverter::convert(c.format, c.width, c.height, static_cast<int64_t>(planes.size()) - c.cut,
                                            c.nullData ? nullptr : planes.data(), out));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(1u, log.Count(c.line));
    }
    EXPECT_FALSE(ArgbConverter::converts(NS_VelkanliveSdk::VIDEO_FORMAT_ARGB32));
    EXPECT_TRUE(ArgbConverter::converts(VIDEO_FORMAT_NV12));
}

}  // namespace
