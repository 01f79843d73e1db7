// MJPG and H264 pictures of the synthetic cameras, through libavcodec.
#include "PatternEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <cstdlib>
#include <cstring>

#include "dshow/TestPattern.h"

namespace dshow {

namespace {
// Turns one still colour-bar picture into a stream of compressed units through libavcodec. The
// constructor opens the encoder, renders the bars as I420 and fills the frame's planes once; it
// stores the context last, so a non-null context means every step succeeded. Encode sends that
// same frame again under a new timestamp and joins the packets that come out. The destructor also
// frees the frame and packet left by a constructor that stopped early.
constexpr char kH264Encoder[] = "libx264";
constexpr int kGroupLength = 30;
}  // namespace

PatternEncoder::PatternEncoder(PixelFormat format, int width, int height, REFERENCE_TIME interval) {
    // Bitmap headers use a negative height for top-down rows; the encoder needs the plain row
    // count, so -480 becomes 480.
    height = std::abs(height);
    const AVCodec* codec = format == PixelFormat::MJPG ? avcodec_find_encoder(AV_CODEC_ID_MJPEG)
                                                       : avcodec_find_encoder_by_name(kH264Encoder);
    if (codec == nullptr || width <= 0 || height <= 0) {
        return;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr) {
        return;
    }
    context->width = width;
    context->height = height;
    context->pix_fmt = format == PixelFormat::MJPG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    // One tick is one frame interval in 100 ns units, so a plain frame number serves as timestamp:
    // 333333 / 10,000,000 s is about 33.3 ms, or 30 frames per second.
    context->time_base = AVRational{static_cast<int>(interval > 0 ? interval : 333333), 10'000'000};
    context->gop_size = kGroupLength;
    context->max_b_frames = 0;
    context->thread_count = 1;
    if (format == PixelFormat::H264) {
        av_opt_set(context->priv_data, "preset", "ultrafast", 0);
        av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    }
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return;
    }
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (frame_ == nullptr || packet_ == nullptr) {
        avcodec_free_context(&context);
        return;
    }
    frame_->format = context->pix_fmt;
    frame_->width = width;
    frame_->height = height;
    if (av_frame_get_buffer(frame_, 0) < 0) {
        avcodec_free_context(&context);
        return;
    }
    // The bars once, copied into the frame's planes.
    std::vector<uint8_t> i420(FrameBytes(PixelFormat::I420, width, height));
    TestPattern::RenderI420(width, height, i420.data());
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    const uint8_t* planes[3] = {
        i420.data(), i420.data() + static_cast<size_t>(width) * height,
        i420.data() + static_cast<size_t>(width) * height + static_cast<size_t>(chromaWidth) * chromaHeight};
    const int widths[3] = {width, chromaWidth, chromaWidth};
    const int heights[3] = {height, chromaHeight, chromaHeight};
    for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < heights[p]; ++y) {
            // Copied row by row because linesize may include alignment padding, while the rendered
            // planes are tightly packed.
            std::memcpy(frame_->data[p] + static_cast<ptrdiff_t>(y) * frame_->linesize[p],
                        planes[p] + static_cast<size_t>(y) * widths[p], static_cast<size_t>(widths[p]));
        }
    }
    context_ = context;
}

PatternEncoder::~PatternEncoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

std::vector<uint8_t> PatternEncoder::Encode(int64_t number, bool& keyFrame) {
    keyFrame = false;
    // The encoder may still hold a reference to the frame's buffers from the previous call, so
    // they must be writable before reuse.
    if (context_ == nullptr || av_frame_make_writable(frame_) < 0) {
        return {};
    }
    frame_->pts = number;
    if (avcodec_send_frame(context_, frame_) < 0) {
        return {};
    }
    std::vector<uint8_t> unit;
    // Any non-zero result ends the loop, including the ordinary request for more input; the unit
    // may then be empty.
    while (avcodec_receive_packet(context_, packet_) == 0) {
        unit.insert(unit.end(), packet_->data, packet_->data + packet_->size);
        keyFrame = keyFrame || (packet_->flags & AV_PKT_FLAG_KEY) != 0;
        av_packet_unref(packet_);
    }
    return unit;
}

}  // namespace dshow
