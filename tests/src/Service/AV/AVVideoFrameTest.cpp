// The preview frames' owned copies: header and pixels, and storage kept across same-size frames but given back when
// it is far larger than the frame.
#include <gtest/gtest.h>

#include <vector>

#include "Service/AV/AVVideoFrame.h"

namespace {

// The returned frame borrows the vector's memory, so the vector must outlive each use of the
// frame. Its size comes from the vector, not from width × height, which lets a 1000 × 1 header
// carry however many bytes a row asks for.
NS_VelkanliveSdk::VideoFrame Frame(std::vector<uint8_t>& pixels, int width, int height) {
    NS_VelkanliveSdk::VideoFrame frame;
    frame.format = NS_VelkanliveSdk::VIDEO_FORMAT_I420;
    frame.width = width;
    frame.height = height;
    frame.sourceKind = NS_VelkanliveSdk::FRAME_SOURCE_CAMERA;
    frame.size = static_cast<int32_t>(pixels.size());
    frame.data = pixels.data();
    return frame;
}

TEST(AVVideoFrameTest, StorageIsKeptUpToOnePointTwoTimesTheFrameAndOtherwiseMadeItsSize) {
    struct Row {
        size_t before;
        size_t after;
    };
    // 640 × 480 I420 is 460,800 bytes; 1.2 times that is 552,960.
    const Row rows[] = {
        {500'000, 500'000}, {552'960, 552'960}, {552'961, 460'800}, {600'000, 460'800}, {100'000, 460'800}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.before);
        AVVideoFrame buffer;
        std::vector<uint8_t> first(row.before, 1);
        // Filling a fresh buffer first sets its storage to exactly row.before. The second copy
        // then keeps 552,960 bytes, replaces 552,961 because it is one byte over the limit, and
        // grows 100,000 because the frame would not fit.
        CopyVideoFrame(buffer, Frame(first, 1000, 1));
        ASSERT_EQ(buffer.StorageSize(), row.before);
        std::vector<uint8_t> pixels(460'800);
        // The pattern differs from the first frame's ones, so stale bytes would fail the
        // comparison below.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
        CopyVideoFrame(buffer, Frame(pixels, 640, 480));
        EXPECT_EQ(buffer.StorageSize(), row.after);
        const NS_VelkanliveSdk::VideoFrame* copy = buffer.Get();
        EXPECT_EQ(copy->width, 640);
        EXPECT_EQ(copy->height, 480);
        EXPECT_EQ(copy->size, 460'800);
        EXPECT_NE(copy->data, pixels.data()) << "the copy owns its pixels";
        EXPECT_EQ(std::vector<uint8_t>(copy->data, copy->data + copy->size), pixels);
    }
}

TEST(AVVideoFrameTest, AFrameWithoutPixelsCopiesItsHeaderOnly) {
    AVVideoFrame buffer;
    NS_VelkanliveSdk::VideoFrame empty;
    empty.width = 4;
    empty.height = 4;
    // The header claims 24 bytes (16 + 4 + 4 for 4 × 4 I420) without pixels; the copy must report
    // 0.
    empty.size = 24;
    CopyVideoFrame(buffer, empty);
    EXPECT_TRUE(buffer.Empty());
    EXPECT_EQ(buffer.Get()->data, nullptr);
    EXPECT_EQ(buffer.Get()->size, 0);
    EXPECT_EQ(buffer.Get()->width, 4);
}

}  // namespace
