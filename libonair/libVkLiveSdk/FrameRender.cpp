// The frame paths of played streams to windows and to the client's data callback, with the ARGB conversion.
#include "libVkLiveSdk/FrameRender.h"

#include <cstdio>
#include <vector>

#include "avcore/AvCore.h"
#include "libVkLiveSdk/ArgbConverter.h"
#include "player/VideoRenderer.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

namespace {

// Frames of played streams come in through renderPlayFrame or renderCoreFrame, and both look at
// the handle first: with a window the frame is drawn there and goes no further, without one it
// passes to deliverFrame and the client's data callback. kFormats translates between the
// renderer's format numbers and those of VideoFrame for both entries. The window test and the
// drawing share the handle's mutex, which is released before the callback runs. Both routes also
// make dump calls, under names built from the stream name and the frame size.
#define kNoCallbackCore "video render view dataCb failed. uId:'%s' rId:'%s'"
#define kNoCallbackPlay "video render view playSdk failed. uId:'%s' rId:'%s'"
#define kUnsupportedFormat "video render failed. - unsupport video format!"
#define kUnsupportedRequest "Unsupport color format! - req:%d,now:%d"
// The three dump patterns take a string and two unsigned numbers, in the order dumpName passes
// them; a pattern with other conversions would break its snprintf call.
#define kCoreDumpName "cb2ui_mr_%s_%ux%u"
#define kPlayDumpName "cb2ui_psr_%s_%ux%u"
#define kDeliverDumpName "cb2ui_%s_%ux%u"

struct FormatPair {
    int renderer;
    int video;
    // Bits per pixel for the bitmap dumps of the window paths; deliverFrame works out its own
    // figure with deliveredBits.
    int bits;
};

// Searched in both directions: byRenderer goes by the first column, renderCoreFrame by the second.
// The names do not match word for word, as kBitmapBgra stands beside VIDEO_FORMAT_ARGB32, so
// formats must be paired through this table.
constexpr FormatPair kFormats[] = {
    {playersdk::kBitmapRgb24, VIDEO_FORMAT_RGB3, 24},  {playersdk::kBitmapBgr24, VIDEO_FORMAT_BGR3, 24},
    {playersdk::kBitmapBgra, VIDEO_FORMAT_ARGB32, 32}, {playersdk::kBitmapRgba, VIDEO_FORMAT_ABGR, 32},
    {playersdk::kBitmapI420, VIDEO_FORMAT_I420, 12},   {playersdk::kBitmapNv12, VIDEO_FORMAT_NV12, 0},
};

const FormatPair* byRenderer(int format) {
    for (const FormatPair& pair : kFormats) {
        if (pair.renderer == format) return &pair;
    }
    return nullptr;
}

// Bits per pixel of a frame handed to the client, for its dump: 0 when the frame does not cover its pixels, so the
// dump never reads past the frame.
int deliveredBits(const VideoFrame& frame) {
    // Formats without a case below, ARGB32 among them, count as 32 bits.
    int bits = 32;
    switch (frame.format) {
        case VIDEO_FORMAT_I420:
        case VIDEO_FORMAT_NV12:
            bits = 12;
            break;
        case VIDEO_FORMAT_YU16:
        case VIDEO_FORMAT_YUY2:
        case VIDEO_FORMAT_UYVY:
            bits = 16;
            break;
        case VIDEO_FORMAT_RGB3:
        case VIDEO_FORMAT_BGR3:
            bits = 24;
            break;
        default:
            break;
    }
    // The cast comes first so that the whole product is computed in 64 bits. An I420 frame of
    // 1280x720 needs 1280 * 720 * 12 / 8 = 1382400 bytes; one byte less gives 0 and no dump.
    const int64_t needed = static_cast<int64_t>(frame.width) * frame.height * bits / 8;
    if (frame.data == nullptr || frame.width <= 0 || frame.height <= 0 || frame.size < needed) return 0;
    return bits;
}

std::string dumpName(const char* pattern, const std::string& streamName, int width, int height) {
    char name[512];
    // A name longer than 511 characters is cut, still with its terminator. Stream "s1" at 1280x720
    // with the player pattern gives "cb2ui_psr_s1_1280x720".
    std::snprintf(name, sizeof name, pattern, streamName.c_str(), static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    return name;
}

// Draws under the handle's lock: makes the renderer and the frame-size record when missing.
void draw(tRenderSurface& surface, uintptr_t window, const playersdk::Bitmap& bitmap) {
    if (!surface.videoRenderer) surface.videoRenderer = std::make_shared<playersdk::VideoRenderer>();
    if (!surface.frameSize) surface.frameSize = std::make_shared<tRenderFrameSize>();
    surface.frameSize->width = bitmap.width;
    surface.frameSize->height = bitmap.height;
    surface.frameSize->format = bitmap.format;
    surface.frameSize->size = bitmap.size;
    // Init runs for every frame, ahead of Push and Draw, so a changed frame size or window reaches
    // the renderer with the next frame.
    surface.videoRenderer->Init(bitmap.width, bitmap.height, reinterpret_cast<void*>(window));
    surface.videoRenderer->Push(&bitmap);
    surface.videoRenderer->Draw();
}

}  // namespace

int FrameRender::videoFormatOf(int rendererFormat) {
    const FormatPair* pair = byRenderer(rendererFormat);
    return pair ? pair->video : 0;
}

void FrameRender::renderPlayFrame(const std::string& userId, const std::string& streamName, const tRenderHandle& handle,
                                  const playersdk::Bitmap* bitmap) {
    if (bitmap == nullptr) return;
    {
        // Held from the window test to the end of the drawing, so a window change under the same
        // mutex cannot fall between them. The block ends before the callback path starts.
        std::unique_lock<std::mutex> lock(*handle.mutex);
        if (handle.window != 0) {
            const FormatPair* pair = byRenderer(bitmap->format);
            // This condition limits only the dump; the bitmap is drawn below whatever its format.
            if (pair != nullptr && bitmap->format <= playersdk::kBitmapI420) {
                const std::string name = dumpName(kPlayDumpName, streamName, bitmap->width, bitmap->height);
                if (bitmap->format == playersdk::kBitmapI420) {
                    VKL::AVCORE::save_cb_ui_i420_buf(name.c_str(), handle.sourceKind, 4, bitmap->data, bitmap->width,
                                                     bitmap->height);
                } else {
                    VKL::AVCORE::save_cb_ui_bmp_buf(name.c_str(), handle.sourceKind, 2, bitmap->data, bitmap->width,
                                                    bitmap->height, pair->bits);
                }
            }
            draw(*handle.surface, handle.window, *bitmap);
            return;
        }
    }
    if (handle.dataCallback == nullptr) {
        ONAIR_LOGW(kNoCallbackPlay, userId.c_str(), streamName.c_str());
        return;
    }
    const int format = videoFormatOf(bitmap->format);
    if (format == 0) {
        ONAIR_LOGW(kUnsupportedFormat);
        return;
    }
    VideoFrame frame;
    frame.format = format;
    frame.width = bitmap->width;
    frame.height = bitmap->height;
    frame.sourceKind = handle.sourceKind;
    frame.size = bitmap->size;
    // The record borrows the bitmap's pixels without copying; the cast is needed because
    // VideoFrame holds a non-const pointer.
    frame.data = const_cast<uint8_t*>(bitmap->data);
    deliverFrame(userId, streamName, &frame, handle);
}

void FrameRender::renderCoreFrame(const std::string& userId, const std::string& streamName, const tRenderHandle& handle,
                                  VideoFrame* frame) {
    if (frame == nullptr) return;
    {
        std::unique_lock<std::mutex> lock(*handle.mutex);
        if (handle.window != 0) {
            int rendererFormat = 0;
            for (const FormatPair& pair : kFormats) {
                if (pair.video == frame->format && pair.renderer <= playersdk::kBitmapI420)
                    rendererFormat = pair.renderer;
            }
            // Unlike in renderPlayFrame, a format without a match is dropped before drawing, and
            // the data callback is not tried either.
            if (rendererFormat == 0) return;
            const std::string name = dumpName(kCoreDumpName, streamName, frame->width, frame->height);
            if (rendererFormat == playersdk::kBitmapI420) {
                VKL::AVCORE::save_cb_ui_i420_buf(name.c_str(), handle.sourceKind, 5, frame->data, frame->width,
                                                 frame->height);
            } else {
                // The lookup cannot give null here, since rendererFormat was taken from the same
                // table.
                VKL::AVCORE::save_cb_ui_bmp_buf(name.c_str(), handle.sourceKind, 3, frame->data, frame->width,
                                                frame->height, byRenderer(rendererFormat)->bits);
            }
            playersdk::Bitmap bitmap;
            bitmap.width = frame->width;
            bitmap.height = frame->height;
            bitmap.format = rendererFormat;
            bitmap.size = frame->size;
            bitmap.data = frame->data;
            draw(*handle.surface, handle.window, bitmap);
            return;
        }
    }
    if (handle.dataCallback == nullptr) {
        ONAIR_LOGW(kNoCallbackCore, userId.c_str(), streamName.c_str());
        return;
    }
    deliverFrame(userId, streamName, frame, handle);
}

void FrameRender::deliverFrame(const std::string& userId, const std::string& streamName, VideoFrame* frame,
                               const tRenderHandle& handle) {
    if (frame == nullptr || handle.dataCallback == nullptr) return;
    std::vector<uint8_t> argb;
    // A copy of the record, not of the pixels: the changes below leave the caller's frame as it
    // was. The argb buffer is declared outside the branches because out.data may point into it
    // until the last dump.
    VideoFrame out = *frame;
    if (handle.format == VIDEO_FORMAT_ARGB32) {
        // A format the converter does not take goes out unchanged, even though ARGB32 was asked
        // for.
        if (ArgbConverter::converts(frame->format)) {
            if (!ArgbConverter::convert(frame->format, frame->width, frame->height, frame->size, frame->data, argb))
                return;
            out.format = VIDEO_FORMAT_ARGB32;
            out.size = static_cast<int32_t>(argb.size());
            out.data = argb.data();
        }
    } else if (handle.format != VIDEO_FORMAT_I420) {
        // Only logged: the frame still goes out in its own format. A request for I420 skips this
        // line and converts nothing either, so the client has to read the format in the record.
        ONAIR_LOGW(kUnsupportedRequest, handle.format, frame->format);
    }
    // The frame goes out as the client asked: an I420 or NV12 frame is dumped with its own bits, not as 32-bit.
    const std::string name = dumpName(kDeliverDumpName, streamName, out.width, out.height);
    const int bits = deliveredBits(out);
    if (bits != 0)
        VKL::AVCORE::save_cb_ui_bmp_buf(name.c_str(), out.sourceKind, 0, out.data, out.width, out.height, bits);
    // Runs on the calling thread and gets a pointer to the local record, which ends with this
    // method.
    handle.dataCallback(userId.c_str(), streamName.c_str(), &out, handle.userData);
    if (bits != 0)
        VKL::AVCORE::save_cb_ui_bmp_buf(name.c_str(), out.sourceKind, 1, out.data, out.width, out.height, bits);
}

}  // namespace NS_VelkanliveSdk
