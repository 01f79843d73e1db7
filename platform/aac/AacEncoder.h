// One encoder instance of the AAC layer: the parameters set so far and, once initialised, a libavcodec "aac"
// context that takes the interleaved 16-bit input as planar float and hands back raw access units.
//
// Threads: one thread at a time (the handle's user).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "aac/AacEncoderApi.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace aac {

class AacEncoder {
public:
    explicit AacEncoder(int maxChannels);
    ~AacEncoder();
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    AACENC_ERROR SetParam(AACENC_PARAM param, unsigned value);
    // Opens the codec with the parameters set (closing an earlier one).
    AACENC_ERROR Initialise();
    bool NeedsInitialise() const { return changed_ || context_ == nullptr; }
    AACENC_ERROR Encode(const AACENC_BufDesc* in, const AACENC_BufDesc* out, const AACENC_InArgs* inArgs,
                        AACENC_OutArgs* outArgs);
    AACENC_ERROR Info(AACENC_InfoStruct* info) const;

private:
    struct ContextFree {
        void operator()(AVCodecContext* context) const;
    };
    struct FrameFree {
        void operator()(AVFrame* frame) const;
    };
    struct PacketFree {
        void operator()(AVPacket* packet) const;
    };

    int channels() const { return channelMode_; }  // modes 1-6 carry 1-6 channels
    // Sends one frame (null: end of stream) and queues every access unit the codec has ready.
    AACENC_ERROR sendFrame(const AVFrame* frame);

    int maxChannels_;
    unsigned sampleRate_ = 0;
    int channelMode_ = 0;
    unsigned bitrate_ = 0;
    bool changed_ = true;
    std::unique_ptr<AVCodecContext, ContextFree> context_;
    std::unique_ptr<AVFrame, FrameFree> frame_;
    std::unique_ptr<AVPacket, PacketFree> packet_;
    std::vector<int16_t> pending_;  // interleaved input not yet a whole frame
    std::deque<std::vector<uint8_t>> ready_;
    int64_t samplesSent_ = 0;
    bool flushed_ = false;  // end of stream asked for
    bool endSent_ = false;  // the codec was told
};

}  // namespace aac
