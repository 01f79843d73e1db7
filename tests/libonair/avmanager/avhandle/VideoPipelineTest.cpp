// The frame pipeline's copy step: which captured frames it takes and how it refuses the others.
#include <gtest/gtest.h>

#include <vector>

#include "avmanager/avhandle/VideoPipeline.h"
#include "common/EngineFormats.h"
#include "libonair/LogCapture.h"

using avmanager::VideoPipeline;
using onair_test::LogCapture;

namespace {

// Fills the vector with linesize * height bytes and points plane 0 at it; the product is widened
// to size_t first. The frame only borrows those bytes, so the vector must outlive it, and a second
// call with the same vector may move or overwrite what an earlier frame points at.
obs_func::obs_source_frame PackedFrame(int format, uint32_t width, uint32_t height, uint32_t linesize,
                                       std::vector<uint8_t>* pixels) {
    pixels->assign(size_t{linesize} * height, 0x80);
    obs_func::obs_source_frame frame{};
    frame.data[0] = pixels->data();
    frame.linesize[0] = linesize;
    frame.width = width;
    frame.height = height;
    frame.format = format;
    return frame;
}

// YUY2 and UYVY take two bytes a pixel, so a 64-pixel line needs exactly 128 bytes. A longer,
// padded line of 192 is refused rather than trimmed, and the refusal shows as a null copy plus two
// warnings.
TEST(VideoPipelineCopy, PackedFramesAreTakenOnlyWithTheirExactLineSize) {
    std::vector<uint8_t> pixels;
    {
        LogCapture log;
        auto copy = VideoPipeline::CopyFrame(PackedFrame(obs_func::kEngineFormatYUY2, 64, 8, 128, &pixels));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->size, 64u * 8 * 2);
        EXPECT_TRUE(log.Lines().empty());
    }
    LogCapture log;
    EXPECT_EQ(VideoPipeline::CopyFrame(PackedFrame(obs_func::kEngineFormatUYVY, 64, 8, 192, &pixels)), nullptr);
    EXPECT_EQ(log.Count("[WARN] Invalid linesize for video handle. #src_linesize:192, dst_linesize:128 #(5)"), 1u);
    EXPECT_EQ(log.Count("[WARN] invalid Indata frame data."), 1u);
}

// A 64-byte line is exactly 16 pixels of four bytes, so ARGB is refused for its format and not for
// its line size.
TEST(VideoPipelineCopy, FormatsWithoutACopyRuleAreRefused) {
    std::vector<uint8_t> pixels;
    for (int format :
         {int{obs_func::kEngineFormatARGB}, int{obs_func::kEngineFormatY800}, int{obs_func::kEngineFormatI444}, 0}) {
        LogCapture log;
        EXPECT_EQ(VideoPipeline::CopyFrame(PackedFrame(format, 16, 4, 64, &pixels)), nullptr) << format;
        EXPECT_EQ(log.Count("invalid Indata frame data."), 1u) << format;
    }
}

// Planar frames, unlike packed ones, may carry padding: strides of 16, 8 and 8 shrink to 6, 3 and
// 3, giving 24 + 6 + 6 = 36 bytes.
TEST(VideoPipelineCopy, CopiesArePackedWithZeroedSpareBytes) {
    const uint32_t w = 6;
    const uint32_t h = 4;
    std::vector<uint8_t> y(16 * h, 1), u(8 * 2, 2), v(8 * 2, 3);  // padded planes
    obs_func::obs_source_frame frame{};
    frame.data[0] = y.data();
    frame.data[1] = u.data();
    frame.data[2] = v.data();
    frame.linesize[0] = 16;
    frame.linesize[1] = 8;
    frame.linesize[2] = 8;
    frame.width = w;
    frame.height = h;
    frame.format = obs_func::kEngineFormatI420;
    auto copy = VideoPipeline::CopyFrame(frame);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->size, w * h + 2 * 3 * 2u);
    const uint8_t* block = copy->block.get();
    // The planes follow one another without gaps: Y at 0 to 23, U at 24 to 29, V at 30 to 35.
    for (size_t i = 0; i < w * h; ++i) EXPECT_EQ(block[i], 1);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(block[w * h + i], 2);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(block[w * h + 6 + i], 3);
    for (size_t i = 0; i < VideoPipeline::kSpareBytes; ++i) ASSERT_EQ(block[copy->size + i], 0) << i;
}

}  // namespace
