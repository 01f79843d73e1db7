// Frames of played streams to the client: ARGB conversion by a table of cases, frames that cannot be converted,
// odd sizes against libyuv, window drawing and the grey frame on a window change.
#include <gtest/gtest.h>
#include <libyuv.h>

#include <cstring>
#include <vector>

#include "LogCapture.h"
#include "libVkLiveSdk/FrameRender.h"
#include "player/PlayerControls.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;

// Drives FrameRender with small frames whose plane bytes come from Planes, and checks where each
// one ends up. A handle without a window sends the frame to Record, which reaches the test's
// Delivered through the handle's userData. A handle with a window sends it to PlayerControls,
// which keeps the last drawn frame under the address the test uses as its window. PlayerControls
// is one shared instance, so the window tests reset it at both ends.
struct Delivered {
    int calls = 0;
    VideoFrame frame;
    std::vector<uint8_t> bytes;
    std::string userId;
    std::string streamName;
};

// Copying the VideoFrame copies its data pointer and not the pixels, so the pixels go into bytes
// while the callback runs. Tests compare bytes and do not read through out.frame.data later.
void Record(const char* userId, const char* streamName, VideoFrame* frame, void* userData) {
    auto* out = static_cast<Delivered*>(userData);
    ++out->calls;
    out->frame = *frame;
    out->bytes.assign(frame->data, frame->data + frame->size);
    out->userId = userId;
    out->streamName = streamName;
}

// Chroma sides are rounded up, so 4x2 takes 8 + 2 * 2 * 1 = 12 bytes and 5x3 takes 15 + 2 * 3 * 2
// = 27. NV12 needs the same total, so one buffer serves both formats.
std::vector<uint8_t> Planes(int width, int height) {
    const size_t size = static_cast<size_t>(width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2));
    std::vector<uint8_t> data(size);
    // Values stay within 16 to 215 and repeat only after 200 bytes, so a plane read at a wrong
    // offset gives different input to the conversion.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(16 + (i * 37) % 200);
    return data;
}

tRenderHandle Handle(int format, Delivered* out) {
    tRenderHandle handle;
    handle.format = format;
    handle.dataCallback = &Record;
    handle.userData = out;
    handle.sourceKind = FRAME_SOURCE_CAMERA;
    return handle;
}

// deliveredFormat and deliveredSize are compared only when calls is above 0. A null logLine means
// the log is not looked at, not that it must be empty.
struct DeliveryCase {
    const char* name;
    int frameFormat;
    int requested;
    int sizeCut;  // bytes taken off the frame
    int calls;
    int deliveredFormat;
    int deliveredSize;
    const char* logLine;
};

// A 4x2 frame is 4 * 2 * 4 = 32 bytes as ARGB and 12 as I420. A requested format that is neither
// ARGB nor the frame's own still delivers the frame unconverted and logs both format numbers,
// whereas a frame that fails conversion is not delivered at all.
TEST(FrameRenderTest, DeliversByTheRequestedFormat) {
    const DeliveryCase cases[] = {
        {"I420 asked as ARGB", VIDEO_FORMAT_I420, VIDEO_FORMAT_ARGB32, 0, 1, VIDEO_FORMAT_ARGB32, 32, nullptr},
        {"NV12 asked as ARGB", VIDEO_FORMAT_NV12, VIDEO_FORMAT_ARGB32, 0, 1, VIDEO_FORMAT_ARGB32, 32, nullptr},
        {"I420 asked as I420", VIDEO_FORMAT_I420, VIDEO_FORMAT_I420, 0, 1, VIDEO_FORMAT_I420, 12, nullptr},
        {"another request", VIDEO_FORMAT_I420, VIDEO_FORMAT_RGBA, 0, 1, VIDEO_FORMAT_I420, 12,
         "Unsupport color format! - req:6,now:1"},
        {"short I420", VIDEO_FORMAT_I420, VIDEO_FORMAT_ARGB32, 1, 0, 0, 0, "I420ToARGB failed."},
        {"short NV12", VIDEO_FORMAT_NV12, VIDEO_FORMAT_ARGB32, 1, 0, 0, 0, "NV12ToARGB failed."},
    };
    for (const DeliveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture and a Delivered for each case keep one case's log line or call from satisfying
        // the next.
        LogCapture log;
        Delivered out;
        std::vector<uint8_t> planes = Planes(4, 2);
        VideoFrame frame;
        frame.format = c.frameFormat;
        frame.width = 4;
        frame.height = 2;
        // With sizeCut 1 the frame claims 11 bytes while the vector still holds 12, so the refusal
        // must come from the size field.
        frame.size = static_cast<int32_t>(planes.size()) - c.sizeCut;
        frame.data = planes.data();
        FrameRender::deliverFrame("u1", "s1", &frame, Handle(c.requested, &out));
        EXPECT_EQ(c.calls, out.calls);
        if (c.calls > 0) {
            EXPECT_EQ(c.deliveredFormat, out.frame.format);
            EXPECT_EQ(c.deliveredSize, out.frame.size);
            EXPECT_EQ("u1", out.userId);
            EXPECT_EQ("s1", out.streamName);
        }
        if (c.logLine != nullptr) {
            EXPECT_TRUE(log.Contains(c.logLine));
        }
    }
}

// For 5x3 each chroma plane is 3x2. Halving 5 downwards would give a stride of 2 and shift both
// the rows and the start of V, so the result would differ from libyuv's.
TEST(FrameRenderTest, OddSizesConvertLikeLibyuvWithRoundedUpChroma) {
    const int w = 5;
    const int h = 3;
    std::vector<uint8_t> planes = Planes(w, h);
    std::vector<uint8_t> expected(static_cast<size_t>(w * h * 4));
    const uint8_t* u = planes.data() + w * h;
    // Y takes 15 bytes and U takes 6, so V starts at byte 21 of 27.
    const uint8_t* v = u + 3 * 2;
    // Asserted, because without a good reference conversion the comparison at the end would mean
    // nothing.
    ASSERT_EQ(0, libyuv::I420ToARGB(planes.data(), w, u, 3, v, 3, expected.data(), w * 4, w, h));
    Delivered out;
    VideoFrame frame;
    frame.format = VIDEO_FORMAT_I420;
    frame.width = w;
    frame.height = h;
    frame.size = static_cast<int32_t>(planes.size());
    frame.data = planes.data();
    FrameRender::deliverFrame("u", "s", &frame, Handle(VIDEO_FORMAT_ARGB32, &out));
    ASSERT_EQ(1, out.calls);
    EXPECT_EQ(expected, out.bytes);
}

TEST(FrameRenderTest, PlayerFramesMapTheirFormatOrWarn) {
    LogCapture log;
    Delivered out;
    std::vector<uint8_t> planes = Planes(4, 2);
    playersdk::Bitmap bitmap;
    bitmap.width = 4;
    bitmap.height = 2;
    bitmap.format = playersdk::kBitmapI420;
    bitmap.size = static_cast<int32_t>(planes.size());
    bitmap.data = planes.data();
    FrameRender::renderPlayFrame("u", "s", Handle(VIDEO_FORMAT_ARGB32, &out), &bitmap);
    ASSERT_EQ(1, out.calls);
    EXPECT_EQ(VIDEO_FORMAT_ARGB32, out.frame.format);
    // The test sets no source kind on the bitmap; the value expected here is the one Handle put in
    // the handle.
    EXPECT_EQ(FRAME_SOURCE_CAMERA, out.frame.sourceKind);

    // An unmapped player format is logged and dropped, so the call count stays at 1 from the frame
    // before.
    bitmap.format = 6;
    FrameRender::renderPlayFrame("u", "s", Handle(VIDEO_FORMAT_ARGB32, &out), &bitmap);
    EXPECT_EQ(1, out.calls);
    EXPECT_TRUE(log.Contains("video render failed. - unsupport video format!"));

    // An empty handle has neither window nor callback. The bitmap still carries format 6, so this
    // line must be logged even for a frame that could not be mapped.
    FrameRender::renderPlayFrame("u", "s", tRenderHandle{}, &bitmap);
    EXPECT_TRUE(log.Contains("video render view playSdk failed. uId:'u' rId:'s'"));
    VideoFrame frame;
    frame.format = VIDEO_FORMAT_I420;
    FrameRender::renderCoreFrame("u", "s", tRenderHandle{}, &frame);
    EXPECT_TRUE(log.Contains("video render view dataCb failed. uId:'u' rId:'s'"));
}

TEST(FrameRenderTest, WindowFramesAreDrawnAndRemovingTheWindowPaintsGreyOnce) {
    playersdk::PlayerControls::Instance().Reset();
    int windowTag = 0;
    // The address of a local serves as a window id unique to the test; setWindow takes it as an
    // integer and LastFrame as a pointer.
    const auto window = reinterpret_cast<uintptr_t>(&windowTag);
    Delivered out;
    tRenderHandle handle = Handle(VIDEO_FORMAT_ARGB32, &out);
    handle.setWindow(window);
    std::vector<uint8_t> planes = Planes(4, 2);
    playersdk::Bitmap bitmap;
    bitmap.width = 4;
    bitmap.height = 2;
    bitmap.format = playersdk::kBitmapI420;
    bitmap.size = static_cast<int32_t>(planes.size());
    bitmap.data = planes.data();
    FrameRender::renderPlayFrame("u", "s", handle, &bitmap);
    // The handle has a callback too, but a window takes precedence over it.
    EXPECT_EQ(0, out.calls);
    auto drawn = playersdk::PlayerControls::Instance().LastFrame(&windowTag);
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(1, drawn->draws);
    // The window receives the I420 bytes as they came, although the handle asks for ARGB.
    EXPECT_EQ(std::string(planes.begin(), planes.end()), drawn->bytes);

    // Clearing the window draws one last frame on the old one, so the draw count goes from 1 to 2
    // with no new frame rendered.
    handle.setWindow(0);
    drawn = playersdk::PlayerControls::Instance().LastFrame(&windowTag);
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(2, drawn->draws);
    // The grey frame has the size of the last one, 4x2: eight luma bytes of 0xD0, then four chroma
    // bytes of 0x80, which is neutral colour.
    EXPECT_EQ(std::string(8, '\xD0') + std::string(4, '\x80'), drawn->bytes);
    EXPECT_EQ(0u, handle.getWindow());
    EXPECT_FALSE(handle.surface->videoRenderer);

    FrameRender::renderPlayFrame("u", "s", handle, &bitmap);
    EXPECT_EQ(1, out.calls);  // without a window the frame goes to the callback
    playersdk::PlayerControls::Instance().Reset();
}

TEST(FrameRenderTest, CoreFramesWithoutARendererFormatAreDroppedAtAWindow) {
    playersdk::PlayerControls::Instance().Reset();
    int windowTag = 0;
    Delivered out;
    tRenderHandle handle = Handle(VIDEO_FORMAT_ARGB32, &out);
    handle.setWindow(reinterpret_cast<uintptr_t>(&windowTag));
    std::vector<uint8_t> planes = Planes(4, 2);
    VideoFrame frame;
    frame.format = VIDEO_FORMAT_NV12;
    frame.width = 4;
    frame.height = 2;
    frame.size = static_cast<int32_t>(planes.size());
    frame.data = planes.data();
    FrameRender::renderCoreFrame("u", "s", handle, &frame);
    // NV12 can be converted for a callback, but at a window it is dropped: nothing is drawn.
    EXPECT_FALSE(playersdk::PlayerControls::Instance().LastFrame(&windowTag).has_value());
    frame.format = VIDEO_FORMAT_I420;
    FrameRender::renderCoreFrame("u", "s", handle, &frame);
    EXPECT_TRUE(playersdk::PlayerControls::Instance().LastFrame(&windowTag).has_value());
    // The same I420 frame that the window took goes to the callback as ARGB once the window is
    // gone, and it is the only call, so neither window frame reached the callback.
    handle.setWindow(0);
    FrameRender::renderCoreFrame("u", "s", handle, &frame);
    EXPECT_EQ(1, out.calls);
    EXPECT_EQ(VIDEO_FORMAT_ARGB32, out.frame.format);
    playersdk::PlayerControls::Instance().Reset();
}

}  // namespace
