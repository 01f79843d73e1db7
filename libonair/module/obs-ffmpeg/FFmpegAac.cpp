// The "ffmpeg_aac" encoder kind: libavcodec's AAC encoder fed one frame per call through the send and receive
// calls; a packet that is ready early waits for the next call.
#include "module/obs-ffmpeg/FFmpegAac.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <media-io/audio-io.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "module/EncodeTimer.h"
#include "module/ModuleText.h"
#include "module/obs-ffmpeg/FFmpegFormats.h"
#include "util/OnairLog.h"

namespace onair_modules {

namespace {

// Turns blocks of raw audio from libobs into AAC packets through one libavcodec context per
// encoder instance. Create picks the codec, fills the context from the audio output's speaker
// layout and sample rate, and has Open allocate a buffer for one codec frame. GetFrameSize and
// GetAudioInfo report the block length and sample format that Encode counts on. Each Encode call
// copies one such block, sends it and passes on at most one packet. Timestamps come from a running
// sample count in the instance.
constexpr char kId[] = "ffmpeg_aac";
constexpr char kCodec[] = "AAC";
constexpr char kNameKey[] = "FFmpegAAC";
constexpr char kBitrate[] = "bitrate";
constexpr char kBitrateLabel[] = "Bitrate";
constexpr char kNativeAac[] = "aac";
constexpr long long kDefaultBitrate = 128;
// Limits of the bitrate property in kbit/s; the default of 128 lies two steps of 32 above the
// minimum.
constexpr int kMinBitrate = 64;
constexpr int kMaxBitrate = 320;
constexpr int kBitrateStep = 32;
constexpr int kDefaultFrameSize = 1024;
constexpr int kCutoffBase = 4000;

#define VK_AAC_LINE(format) "[FFmpeg aac encoder: '%s'] " format

// One encoder instance. Create may drop it half built: the members start out null and the FFmpeg
// free calls in the destructor accept null.
struct AacEncoder {
    obs_encoder_t* encoder = nullptr;
    const AVCodec* codec = nullptr;
    AVCodecContext* context = nullptr;
    // One entry per plane, all pointing into a single block, which is why the destructor frees
    // entry 0 alone. Interleaved audio uses entry 0 only.
    uint8_t* samples[AV_NUM_DATA_POINTERS] = {};
    AVFrame* frame = nullptr;
    AVPacket* received = nullptr;
    // Samples per channel handed over so far; the next frame's timestamp.
    int64_t totalSamples = 0;
    enum audio_format format = AUDIO_FORMAT_UNKNOWN;
    int planes = 0;
    int channels = 0;
    // Bytes one sample period takes in one plane: 4 for planar float, 8 for interleaved stereo
    // float.
    size_t planeBytesPerSample = 0;
    int frameSize = 0;
    size_t frameSizeBytes = 0;
    // Holds the bytes given to libobs, so they stay valid until the next packet replaces them or
    // the instance goes.
    std::vector<uint8_t> packet;

    ~AacEncoder() {
        av_freep(&samples[0]);
        avcodec_free_context(&context);
        av_frame_free(&frame);
        av_packet_free(&received);
    }
    const char* name() const { return obs_encoder_get_name(encoder); }
};

const char* GetName(void*) { return obs_module_text(kNameKey); }

// Allocates the frame and packet, opens the codec, then sizes the sample buffer. The context must
// be fully set before this call. On failure it logs and leaves the freeing to the destructor.
bool Open(AacEncoder* enc) {
    enc->frame = av_frame_alloc();
    enc->received = av_packet_alloc();
    if (enc->frame == nullptr || enc->received == nullptr) {
        blog(LOG_WARNING, VK_AAC_LINE("Failed to allocate audio frame"), enc->name());
        return false;
    }
    int ret = avcodec_open2(enc->context, enc->codec, nullptr);
    if (ret < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(ret, text, sizeof(text));
        blog(LOG_WARNING, VK_AAC_LINE("Failed to open AAC codec: %s"), enc->name(), text);
        return false;
    }
    // The codec sets its frame size while opening, so this can't be read earlier; 0 means it has
    // no fixed size. With 1024 samples of planar float, one plane is 4096 bytes.
    enc->frameSize = enc->context->frame_size != 0 ? enc->context->frame_size : kDefaultFrameSize;
    enc->frameSizeBytes = static_cast<size_t>(enc->frameSize) * enc->planeBytesPerSample;
    // Alignment 1 leaves no padding between planes, so the total is exactly planes times
    // frameSizeBytes, the size Encode passes on.
    ret = av_samples_alloc(enc->samples, nullptr, enc->channels, enc->frameSize, enc->context->sample_fmt, 1);
    if (ret < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(ret, text, sizeof(text));
        blog(LOG_WARNING, VK_AAC_LINE("Failed to create audio buffer: %s"), enc->name(), text);
        return false;
    }
    return true;
}

// Builds an instance or returns null. The unique_ptr releases whatever was made so far on every
// early return.
void* Create(obs_data_t* settings, obs_encoder_t* encoder) {
    const long long bitrate = obs_data_get_int(settings, kBitrate);
    auto enc = std::make_unique<AacEncoder>();
    enc->encoder = encoder;
    enc->codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    ONAIR_LOGI("---------------------------------");
    if (enc->codec == nullptr) {
        blog(LOG_WARNING, VK_AAC_LINE("Couldn't find encoder"), enc->name());
        return nullptr;
    }
    if (bitrate == 0) {
        blog(LOG_WARNING, VK_AAC_LINE("Invalid bitrate specified"), enc->name());
        return nullptr;
    }
    enc->context = avcodec_alloc_context3(enc->codec);
    if (enc->context == nullptr) {
        blog(LOG_WARNING, VK_AAC_LINE("Failed to create codec context"), enc->name());
        return nullptr;
    }
    audio_t* audio = obs_encoder_audio(encoder);
    const struct audio_output_info* aoi = audio_output_get_info(audio);
    enc->channels = static_cast<int>(get_audio_channels(aoi->speakers));
    AVCodecContext* ctx = enc->context;
    ctx->bit_rate = bitrate * 1000;
    av_channel_layout_default(&ctx->ch_layout, enc->channels);
    ctx->sample_rate = static_cast<int>(aoi->samples_per_sec);
    const enum AVSampleFormat* formats = enc->codec->sample_fmts;
    // Takes the first format the codec lists, or planar float when it lists none; libobs is told
    // of the choice through GetAudioInfo.
    ctx->sample_fmt = formats != nullptr ? formats[0] : AV_SAMPLE_FMT_FLTP;
    // Applies to FFmpeg's native encoder only. At 128 kbit/s and 48 kHz, 128000 / 8 + 4000 gives
    // 20000 Hz; at 320 kbit/s the sum is 44000, so half the sample rate, 24000, wins.
    if (std::strcmp(enc->codec->name, kNativeAac) == 0)
        ctx->cutoff = static_cast<int>(std::min<int64_t>(ctx->bit_rate / 8 + kCutoffBase, ctx->sample_rate / 2));
    ctx->time_base = AVRational{1, ctx->sample_rate};
    blog(LOG_INFO, VK_AAC_LINE("bitrate: %lld, channels: %d"), enc->name(),
         static_cast<long long>(ctx->bit_rate / 1000), enc->channels);
    enc->format = FFmpegFormats::ObsAudioFormat(ctx->sample_fmt);
    const bool planar = av_sample_fmt_is_planar(ctx->sample_fmt) != 0;
    // Planar audio has one plane per channel; interleaved audio has one plane that carries all
    // channels.
    enc->planes = planar ? enc->channels : 1;
    enc->planeBytesPerSample = static_cast<size_t>(av_get_bytes_per_sample(ctx->sample_fmt)) *
                               (planar ? 1 : static_cast<size_t>(enc->channels));
    // Lets libavcodec open an encoder that is marked experimental.
    ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // Asks for the codec configuration in extradata instead of in the stream; GetExtraData hands
    // that out.
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!Open(enc.get())) return nullptr;
    return enc.release();  // libobs owns the instance until destroy
}

void Destroy(void* data) { std::unique_ptr<AacEncoder> enc(static_cast<AacEncoder*>(data)); }

// Encodes one block of frameSize samples. Returns false on an encoder error; true with *received
// false means that no packet is ready yet.
bool Encode(void* data, struct encoder_frame* frame, struct encoder_packet* packet, bool* received) {
    auto* enc = static_cast<AacEncoder*>(data);
    EncodeTimer timer(enc->encoder);
    // The block must hold at least frameSizeBytes in each plane, in the format from GetAudioInfo.
    for (int i = 0; i < enc->planes; ++i) std::memcpy(enc->samples[i], frame->data[i], enc->frameSizeBytes);
    AVFrame* out = enc->frame;
    // Resets every field of the reused frame, so the format, rate, layout and sample count have to
    // be set again each time.
    av_frame_unref(out);
    out->nb_samples = enc->frameSize;
    out->format = enc->context->sample_fmt;
    out->sample_rate = enc->context->sample_rate;
    av_channel_layout_copy(&out->ch_layout, &enc->context->ch_layout);
    out->pts = av_rescale_q(enc->totalSamples, AVRational{1, enc->context->sample_rate}, enc->context->time_base);
    // Points the frame at the sample buffer without copying. The frame holds no buffer reference,
    // so the send call makes its own copy and the buffer can be refilled next time.
    int ret = avcodec_fill_audio_frame(out, enc->channels, enc->context->sample_fmt, enc->samples[0],
                                       static_cast<int>(enc->frameSizeBytes * enc->planes), 1);
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (ret < 0) {
        av_strerror(ret, text, sizeof(text));
        blog(LOG_WARNING, VK_AAC_LINE("avcodec_fill_audio_frame failed: %s"), enc->name(), text);
        return false;
    }
    // With 1024-sample frames the timestamps run 0, 1024, 2048.
    enc->totalSamples += enc->frameSize;
    ret = avcodec_send_frame(enc->context, out);
    if (ret >= 0) {
        ret = avcodec_receive_packet(enc->context, enc->received);
        // The encoder wants more input before it can give a packet; that is normal at the start
        // and no error.
        if (ret == AVERROR(EAGAIN)) ret = 0;
    }
    if (ret < 0) {
        av_strerror(ret, text, sizeof(text));
        blog(LOG_WARNING, VK_AAC_LINE("avcodec_encode_audio2 failed: %s"), enc->name(), text);
        return false;
    }
    *received = enc->received->size > 0;
    if (!*received) return true;
    const AVRational rate{1, enc->context->sample_rate};
    // PASS_MINMAX lets the "no timestamp" value through unscaled.
    const auto rounding = static_cast<enum AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
    // Copied out because the unref below drops the packet's own data.
    enc->packet.assign(enc->received->data, enc->received->data + enc->received->size);
    packet->pts = av_rescale_q_rnd(enc->received->pts, enc->context->time_base, rate, rounding);
    packet->dts = av_rescale_q_rnd(enc->received->dts, enc->context->time_base, rate, rounding);
    av_packet_unref(enc->received);
    packet->data = enc->packet.data();
    packet->size = enc->packet.size();
    packet->type = OBS_ENCODER_AUDIO;
    packet->timebase_num = 1;
    packet->timebase_den = enc->context->sample_rate;
    return true;
}

size_t GetFrameSize(void* data) { return static_cast<size_t>(static_cast<AacEncoder*>(data)->frameSize); }

void GetDefaults(obs_data_t* settings) { obs_data_set_default_int(settings, kBitrate, kDefaultBitrate); }

obs_properties_t* GetProperties(void*) {
    obs_properties_t* props = obs_properties_create();
    obs_properties_add_int(props, kBitrate, obs_module_text(kBitrateLabel), kMinBitrate, kMaxBitrate, kBitrateStep);
    return props;
}

// Lends the context's own buffer, which lives until Destroy; the caller must not free it.
bool GetExtraData(void* data, uint8_t** extraData, size_t* size) {
    auto* enc = static_cast<AacEncoder*>(data);
    *extraData = enc->context->extradata;
    *size = static_cast<size_t>(enc->context->extradata_size);
    return true;
}

// Changes the format alone, so that the audio arrives in the layout Encode copies.
void GetAudioInfo(void* data, struct audio_convert_info* info) {
    info->format = static_cast<AacEncoder*>(data)->format;
}

}  // namespace

struct obs_encoder_info FFmpegAac::Info() {
    struct obs_encoder_info info {};
    info.id = kId;
    info.type = OBS_ENCODER_AUDIO;
    info.codec = kCodec;
    info.get_name = GetName;
    info.create = Create;
    info.destroy = Destroy;
    info.encode = Encode;
    info.get_frame_size = GetFrameSize;
    info.get_defaults = GetDefaults;
    info.get_properties = GetProperties;
    info.get_extra_data = GetExtraData;
    info.get_audio_info = GetAudioInfo;
    return info;
}

}  // namespace onair_modules
