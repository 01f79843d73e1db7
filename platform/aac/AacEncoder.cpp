// An AAC layer encoder instance over libavcodec's native AAC encoder.
#include "aac/AacEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>

namespace aac {

namespace {

// Turns interleaved 16-bit samples into raw AAC access units by driving libavcodec's encoder.
// Parameters are checked and stored first, Initialise opens a codec from them, and Encode then
// works through two queues: input gathers in pending_ until it fills a frame of 1024 samples per
// channel, sendFrame passes that frame to the codec, and finished units wait in ready_ until a
// call hands one out. A new parameter only marks the instance as changed, so the codec has to be
// reopened before encoding goes on. End of stream takes the same path with a padded last frame,
// then a null frame.
constexpr int kFrameLength = 1024;
constexpr unsigned kAacLc = 2;
constexpr unsigned kWavOrder = 1;
constexpr unsigned kConstantBitrate = 0;
constexpr unsigned kRawAccessUnits = 0;
constexpr uint32_t kMaxOutBytesPerChannel = 768;  // 6144 bits per channel and frame
constexpr unsigned kSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};

// Channel modes 1-6 as FFmpeg layouts; the native order of each is the WAV order.
constexpr uint64_t kLayouts[] = {0,
                                 AV_CH_LAYOUT_MONO,
                                 AV_CH_LAYOUT_STEREO,
                                 AV_CH_LAYOUT_SURROUND,
                                 AV_CH_LAYOUT_4POINT0,
                                 AV_CH_LAYOUT_5POINT0_BACK,
                                 AV_CH_LAYOUT_5POINT1_BACK};

// The first buffer of `desc` with identifier `id`, or -1.
int FindBuffer(const AACENC_BufDesc* desc, int id) {
    // A missing descriptor or array counts as "not found", so Encode can pass on what its caller
    // gave unchecked: it refuses input without a buffer but merely postpones output without one.
    if (desc == nullptr || desc->bufs == nullptr || desc->bufferIdentifiers == nullptr) return -1;
    for (int i = 0; i < desc->numBufs; ++i)
        if (desc->bufferIdentifiers[i] == id) return i;
    return -1;
}

}  // namespace

// The FFmpeg free functions take the address of a pointer and null it; here that is the
// parameter's copy, which is enough because unique_ptr drops its own.
void AacEncoder::ContextFree::operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
void AacEncoder::FrameFree::operator()(AVFrame* frame) const { av_frame_free(&frame); }
void AacEncoder::PacketFree::operator()(AVPacket* packet) const { av_packet_free(&packet); }

AacEncoder::AacEncoder(int maxChannels) : maxChannels_(maxChannels) {}

AacEncoder::~AacEncoder() = default;

// Settings with one supported value are compared and not stored, since Initialise always opens the
// codec that way. A refused value returns before changed_ is set, so the earlier setting and an
// open codec stay in use.
AACENC_ERROR AacEncoder::SetParam(AACENC_PARAM param, unsigned value) {
    switch (param) {
        case AACENC_AOT:
            if (value != kAacLc) return AACENC_UNSUPPORTED_PARAMETER;
            break;
        case AACENC_SAMPLERATE:
            if (std::find(std::begin(kSampleRates), std::end(kSampleRates), value) == std::end(kSampleRates))
                return AACENC_UNSUPPORTED_PARAMETER;
            sampleRate_ = value;
            break;
        case AACENC_CHANNELMODE:
            // Mode numbers equal channel counts here, which lets the mode be compared with
            // maxChannels_: an instance opened for 2 channels refuses mode 3.
            if (value < MODE_1 || value > MODE_1_2_2_1 || static_cast<int>(value) > maxChannels_)
                return AACENC_UNSUPPORTED_PARAMETER;
            channelMode_ = static_cast<int>(value);
            break;
        case AACENC_CHANNELORDER:
            if (value != kWavOrder) return AACENC_UNSUPPORTED_PARAMETER;
            break;
        case AACENC_BITRATEMODE:
            if (value != kConstantBitrate) return AACENC_UNSUPPORTED_PARAMETER;
            break;
        case AACENC_BITRATE:
            // Stored without a range check; a rate the codec rejects shows up only when Initialise
            // opens it.
            bitrate_ = value;
            break;
        case AACENC_TRANSMUX:
            if (value != kRawAccessUnits) return AACENC_UNSUPPORTED_PARAMETER;
            break;
        case AACENC_AFTERBURNER:
            if (value > 1) return AACENC_UNSUPPORTED_PARAMETER;
            break;
        default:
            return AACENC_UNSUPPORTED_PARAMETER;
    }
    // Set even when the value is the same as before. The next encode call then runs Initialise,
    // which drops queued input and units, so parameters belong before the first samples.
    changed_ = true;
    return AACENC_OK;
}

AACENC_ERROR AacEncoder::Initialise() {
    // Everything from the earlier stream goes first, so a failure further down leaves context_
    // null and NeedsInitialise true.
    context_.reset();
    frame_.reset();
    pending_.clear();
    ready_.clear();
    samplesSent_ = 0;
    flushed_ = false;
    endSent_ = false;
    // Neither value has a usable default; mode 0 would pick the empty first entry of kLayouts.
    if (sampleRate_ == 0 || channelMode_ == 0) return AACENC_INIT_ERROR;
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (codec == nullptr) return AACENC_INIT_AAC_ERROR;
    // Built in locals and moved into the members only once every step has succeeded; an early
    // return frees them.
    std::unique_ptr<AVCodecContext, ContextFree> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (packet_ == nullptr) packet_.reset(av_packet_alloc());
    if (context == nullptr || frame == nullptr || packet_ == nullptr) return AACENC_MEMORY_ERROR;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = static_cast<int>(sampleRate_);
    av_channel_layout_from_mask(&context->ch_layout, kLayouts[channelMode_]);
    context->bit_rate = bitrate_;
    // One tick is one sample per channel, so the frame times are plain sample counts: 0, 1024,
    // 2048.
    context->time_base = AVRational{1, static_cast<int>(sampleRate_)};
    // Asks for the stream's configuration in extradata, where Info reads it; raw access units
    // carry no header of their own.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return AACENC_INIT_AAC_ERROR;

    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = context->sample_rate;
    frame->nb_samples = kFrameLength;
    if (av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
        return AACENC_MEMORY_ERROR;
    context_ = std::move(context);
    frame_ = std::move(frame);
    changed_ = false;
    return AACENC_OK;
}

AACENC_ERROR AacEncoder::sendFrame(const AVFrame* frame) {
    if (avcodec_send_frame(context_.get(), frame) < 0) return AACENC_ENCODE_ERROR;
    for (;;) {
        const int got = avcodec_receive_packet(context_.get(), packet_.get());
        // Both are normal ends: EAGAIN means the codec wants more input, which can happen on early
        // frames, and EOF that it is empty after the null frame. Draining up to here keeps the
        // next send from being turned away for unread packets.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return AACENC_OK;
        if (got < 0) return AACENC_ENCODE_ERROR;
        // The bytes are copied because the one packet is reused and unref releases its data.
        ready_.emplace_back(packet_->data, packet_->data + packet_->size);
        av_packet_unref(packet_.get());
    }
}

// Needs an open codec, which aacEncEncode sees to. Each call hands out at most one unit, so input
// worth several frames needs further calls, with no samples, to collect the rest.
AACENC_ERROR AacEncoder::Encode(const AACENC_BufDesc* in, const AACENC_BufDesc* out, const AACENC_InArgs* inArgs,
                                AACENC_OutArgs* outArgs) {
    if (outArgs == nullptr) return AACENC_INVALID_HANDLE;
    *outArgs = AACENC_OutArgs{};
    const int ch = channels();
    if (inArgs != nullptr && inArgs->numInSamples < 0) {
        // End of stream: the rest of the input, padded, then everything the codec still holds.
        if (!flushed_) {
            // Zeros fill up the last frame: a stereo remainder of 300 values grows to 2048. With
            // nothing left over, no silent frame is added.
            if (!pending_.empty()) pending_.resize(static_cast<size_t>(kFrameLength) * ch, 0);
            flushed_ = true;
        }
    } else if (inArgs != nullptr && inArgs->numInSamples > 0) {
        const int index = FindBuffer(in, IN_AUDIO_DATA);
        if (index < 0 || in->bufElSizes[index] != static_cast<int>(sizeof(int16_t)))
            return AACENC_UNSUPPORTED_PARAMETER;
        // The buffer size is in bytes and the sample count covers all channels together: 4096
        // bytes hold 2048 values, so a request for 5000 takes 2048 and reports that number back.
        const int available = in->bufSizes[index] / static_cast<int>(sizeof(int16_t));
        const int taken = std::min(inArgs->numInSamples, available);
        const auto* samples = static_cast<const int16_t*>(in->bufs[index]);
        pending_.insert(pending_.end(), samples, samples + taken);
        outArgs->numInSamples = taken;
    }

    const size_t frameSamples = static_cast<size_t>(kFrameLength) * ch;
    while (pending_.size() >= frameSamples) {
        // The codec may still hold a reference to the buffers of the last frame; writing into them
        // would alter audio it has yet to encode. The plane pointers are read afterwards because
        // this call may replace the buffers.
        if (av_frame_make_writable(frame_.get()) < 0) return AACENC_MEMORY_ERROR;
        for (int c = 0; c < ch; ++c) {
            auto* plane = reinterpret_cast<float*>(frame_->extended_data[c]);
            // Splits the channels and scales to floats from -1 to just below 1. In stereo, sample
            // 2 of channel 1 comes from index 5, and 16384 becomes 0.5.
            for (int i = 0; i < kFrameLength; ++i) plane[i] = pending_[static_cast<size_t>(i) * ch + c] / 32768.0f;
        }
        frame_->pts = samplesSent_;
        samplesSent_ += kFrameLength;
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frameSamples));
        const AACENC_ERROR sent = sendFrame(frame_.get());
        if (sent != AACENC_OK) return sent;
    }
    // Units already queued go out first. The null frame is sent once, as the codec refuses a
    // second one, and its remaining units are then handed out call by call until ready_ is empty
    // and the end is reported.
    if (flushed_ && ready_.empty()) {
        if (!endSent_) {
            endSent_ = true;
            const AACENC_ERROR sent = sendFrame(nullptr);
            if (sent != AACENC_OK) return sent;
        }
        if (ready_.empty()) return AACENC_ENCODE_EOF;
    }

    if (ready_.empty()) return AACENC_OK;
    const int index = FindBuffer(out, OUT_BITSTREAM_DATA);
    if (index < 0) return AACENC_OK;  // the access unit waits for a call with a bitstream buffer
    const std::vector<uint8_t>& unit = ready_.front();
    // The unit stays queued, so a later call with a larger buffer can still fetch it.
    if (static_cast<int>(unit.size()) > out->bufSizes[index]) return AACENC_ENCODE_ERROR;
    std::memcpy(out->bufs[index], unit.data(), unit.size());
    outArgs->numOutBytes = static_cast<int>(unit.size());
    ready_.pop_front();
    return AACENC_OK;
}

AACENC_ERROR AacEncoder::Info(AACENC_InfoStruct* info) const {
    if (info == nullptr) return AACENC_INVALID_HANDLE;
    if (context_ == nullptr) return AACENC_INIT_ERROR;
    *info = AACENC_InfoStruct{};
    // The limit for one access unit: 1536 bytes in stereo, 4608 with six channels.
    info->maxOutBufBytes = kMaxOutBytesPerChannel * static_cast<uint32_t>(channels());
    info->inputChannels = static_cast<uint32_t>(channels());
    info->frameLength = kFrameLength;
    info->nDelay = static_cast<uint32_t>(context_->initial_padding);
    info->nDelayCore = info->nDelay;
    // Cut to the room in confBuf, so confSize never exceeds what was copied.
    const int size = std::min<int>(context_->extradata_size, sizeof(info->confBuf));
    if (context_->extradata != nullptr && size > 0) std::memcpy(info->confBuf, context_->extradata, size);
    info->confSize = static_cast<uint32_t>(std::max(size, 0));
    return AACENC_OK;
}

}  // namespace aac
