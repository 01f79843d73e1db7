// The "ffmpeg_nvenc" encoder kind: settings to FFmpeg's NVENC options, frames through the send and receive calls, the
// stream headers cut from the first packet.
#include "module/obs-ffmpeg/FFmpegNvenc.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <media-io/video-io.h>
#include <obs-avc.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "module/EncodeTimer.h"
#include "module/ModuleText.h"
#include "module/obs-ffmpeg/FFmpegFormats.h"
#include "module/obs-x264/X264Settings.h"
#include "util/OnairLog.h"

namespace onair_modules {

namespace {

// Drives FFmpeg's NVENC H.264 encoder for libobs. Create finds the codec, and Configure translates
// the user's settings into context fields and private options, opens the codec and allocates one
// reusable picture. Encode copies each raw frame into that picture, sends it and returns at most
// one packet. The first packet is split into headers, SEI and picture data; GetExtraData and
// GetSeiData serve the first two from the instance, so they are empty until that packet has come.
// The properties functions describe the same settings to the user interface.
constexpr char kId[] = "ffmpeg_nvenc";
constexpr char kCodec[] = "h264";
constexpr char kName[] = "NVENC H.264";
constexpr char kEncoderName[] = "h264_nvenc";
constexpr char kOldEncoderName[] = "nvenc_h264";

constexpr char kRateControl[] = "rate_control";
constexpr char kBitrate[] = "bitrate";
constexpr char kCqp[] = "cqp";
constexpr char kKeyintSec[] = "keyint_sec";
// From here to kCbr, except for keyint_sec and bf, the strings serve both as libobs setting keys
// and as names of the encoder's private options, so a change affects both sides.
constexpr char kPreset[] = "preset";
constexpr char kProfile[] = "profile";
constexpr char kLevel[] = "level";
constexpr char kTwoPass[] = "2pass";
constexpr char kGpu[] = "gpu";
constexpr char kBFrames[] = "bf";
constexpr char kCbr[] = "cbr";

constexpr char kRateControlLabel[] = "RateControl";
constexpr char kLosslessLabel[] = "Lossless";
constexpr char kBitrateLabel[] = "Bitrate";
constexpr char kCqpLabel[] = "CQP";
constexpr char kKeyintLabel[] = "KeyframeIntervalSec";
constexpr char kPresetLabel[] = "Preset";
constexpr char kProfileLabel[] = "Profile";
constexpr char kLevelLabel[] = "NVENC.Level";
constexpr char kTwoPassLabel[] = "NVENC.Use2Pass";
constexpr char kGpuLabel[] = "GPU";
constexpr char kBFramesLabel[] = "BFrames";

// Both the rate control value the user picks and the name of an encoder preset; Configure uses it
// in each role.
constexpr char kLossless[] = "lossless";
constexpr char kLosslessHp[] = "losslesshp";
// Frames between keyframes when the interval setting is 0.
constexpr int kDefaultGop = 250;

// Order matters: kPresetLabels runs parallel to it, and RateControlModified refers to entries 0
// ("default") and 2 ("hp") by position.
const char* const kPresets[] = {"default", "hq", "hp", "bd", "ll", "llhq", "llhp"};
const char* const kPresetLabels[] = {"NVENC.Preset.default", "NVENC.Preset.hq",   "NVENC.Preset.hp",  "NVENC.Preset.bd",
                                     "NVENC.Preset.ll",      "NVENC.Preset.llhq", "NVENC.Preset.llhp"};
const char* const kProfiles[] = {"high", "main", "baseline", "high444p"};
const char* const kLevels[] = {"auto", "1",   "1.0", "1b",  "1.0b", "1.1", "1.2", "1.3", "2", "2.0", "2.1", "2.2",
                               "3",    "3.0", "3.1", "3.2", "4",    "4.0", "4.1", "4.2", "5", "5.0", "5.1"};

#define VK_NVENC_LINE(format) "[NVENC encoder: '%s'] " format

// One encoder instance, owned by libobs once Create has released it. The destructor also copes
// with one that Configure left half set up.
struct NvencEncoder {
    obs_encoder_t* encoder = nullptr;
    const AVCodec* codec = nullptr;
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* received = nullptr;
    // Bytes of the latest packet, lent to libobs until the next packet overwrites them.
    std::vector<uint8_t> packet;
    // Stream headers and, below, SEI data cut from the first packet; they keep their content for
    // the life of the instance.
    std::vector<uint8_t> header;
    std::vector<uint8_t> sei;
    int height = 0;
    bool firstPacket = true;
    // True once Configure has succeeded. The destructor drains only then, since a codec that never
    // opened must not be sent a flush.
    bool initialized = false;

    ~NvencEncoder() {
        if (initialized && context != nullptr) {
            // Drains what the encoder still holds.
            if (avcodec_send_frame(context, nullptr) >= 0)
                while (avcodec_receive_packet(context, received) >= 0) av_packet_unref(received);
        }
        avcodec_free_context(&context);
        // av_image_alloc made a single block that starts at data[0]. The frame holds no reference
        // to it, so av_frame_free wouldn't release it, and it has to go before the frame does.
        if (frame != nullptr) av_freep(&frame->data[0]);
        av_frame_free(&frame);
        av_packet_free(&received);
    }
    const char* name() const { return obs_encoder_get_name(encoder); }
};

// Returns the caller's own buffer. Taking the array by reference keeps its full size for sizeof.
const char* ErrorText(int code, char (&text)[AV_ERROR_MAX_STRING_SIZE]) {
    av_strerror(code, text, sizeof(text));
    return text;
}

const char* GetName(void*) { return kName; }

// Reads the settings, fills the context, opens the codec and allocates the picture. Returns false
// after logging; Create then drops the instance.
bool Configure(NvencEncoder* enc, obs_data_t* settings) {
    std::string rateControl = obs_data_get_string(settings, kRateControl);
    const int bitrate = static_cast<int>(obs_data_get_int(settings, kBitrate));
    int cqp = static_cast<int>(obs_data_get_int(settings, kCqp));
    const int keyintSec = static_cast<int>(obs_data_get_int(settings, kKeyintSec));
    const char* preset = obs_data_get_string(settings, kPreset);
    const char* profile = obs_data_get_string(settings, kProfile);
    const char* level = obs_data_get_string(settings, kLevel);
    const bool twoPass = obs_data_get_bool(settings, kTwoPass);
    const int gpu = static_cast<int>(obs_data_get_int(settings, kGpu));
    const int bframes = static_cast<int>(obs_data_get_int(settings, kBFrames));
    // The old boolean setting wins over whatever rate_control says.
    if (obs_data_get_bool(settings, kCbr)) {
        blog(LOG_WARNING,
             VK_NVENC_LINE("\"cbr\" setting has been deprecated for all encoders!  Please set \"rate_control\" to "
                           "\"CBR\" instead.  Forcing CBR mode.  (Note to all: this is why you shouldn't use strings "
                           "for common settings)"),
             enc->name());
        rateControl = "CBR";
    }

    video_t* video = obs_encoder_video(enc->encoder);
    const struct video_output_info* voi = video_output_get_info(video);
    // GetVideoInfo uses the same helper, so the format asked of libobs and the context's pixel
    // format are chosen by one rule.
    const enum video_format format = X264Settings::InputFormat(enc->encoder, voi->format);
    AVCodecContext* ctx = enc->context;
    // Constant bitrate starts switched off; only the last branch below turns it on.
    av_opt_set_int(ctx->priv_data, kCbr, 0, 0);
    av_opt_set(ctx->priv_data, kProfile, profile, 0);
    av_opt_set(ctx->priv_data, kPreset, preset, 0);

    // In kbit/s. The modes without a target bitrate set it to 0, which also clears the bit rate
    // and buffer size further down.
    int64_t rate = bitrate;
    if (strcasecmp(rateControl.c_str(), "cqp") == 0) {
        rate = 0;
        ctx->global_quality = cqp;
    } else if (strcasecmp(rateControl.c_str(), kLossless) == 0) {
        const bool hp = std::strcmp(preset, "hp") == 0 || std::strcmp(preset, "llhp") == 0;
        // Replaces the preset set above, so it must come after it. "hp" and "llhp" lead to
        // "losslesshp", any other preset to "lossless".
        av_opt_set(ctx->priv_data, kPreset, hp ? kLosslessHp : kLossless, 0);
        rate = 0;
        cqp = 0;
    } else if (strcasecmp(rateControl.c_str(), "vbr") != 0) {
        av_opt_set_int(ctx->priv_data, kCbr, 1, 0);
        ctx->rc_max_rate = static_cast<int64_t>(bitrate) * 1000;
        ctx->rc_min_rate = static_cast<int64_t>(bitrate) * 1000;
        cqp = 0;
    }
    av_opt_set(ctx->priv_data, kLevel, level, 0);
    av_opt_set_int(ctx->priv_data, kTwoPass, twoPass, 0);
    av_opt_set_int(ctx->priv_data, kGpu, gpu, 0);
    ctx->bit_rate = rate * 1000;
    // The buffer holds one second of video at the target rate.
    ctx->rc_buffer_size = static_cast<int>(rate * 1000);
    ctx->width = static_cast<int>(obs_encoder_get_width(enc->encoder));
    ctx->height = static_cast<int>(obs_encoder_get_height(enc->encoder));
    // The frame rate turned upside down: 30000/1001 fps gives 1001/30000, so one tick is one
    // frame.
    ctx->time_base = AVRational{static_cast<int>(voi->fps_den), static_cast<int>(voi->fps_num)};
    ctx->pix_fmt = static_cast<enum AVPixelFormat>(FFmpegFormats::PixelFormat(format));
    ctx->color_range = voi->range == VIDEO_RANGE_FULL ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // Any colour space other than 709 is marked as BT.470BG.
    ctx->colorspace = voi->colorspace == VIDEO_CS_709 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    ctx->max_b_frames = bframes;
    // Seconds to frames, rounded down: 2 s at 30000/1001 fps is 60000 / 1001 = 59. The 64-bit
    // product avoids overflow with large frame rate numerators.
    ctx->gop_size =
        keyintSec != 0 ? static_cast<int>(static_cast<int64_t>(keyintSec) * voi->fps_num / voi->fps_den) : kDefaultGop;
    enc->height = ctx->height;

    blog(LOG_INFO,
         VK_NVENC_LINE("settings:\n\trate_control: %s\n\tbitrate:      %d\n\tcqp:          %d\n\tkeyint:       "
                       "%d\n\tpreset:       %s\n\tprofile:      %s\n\tlevel:        %s\n\twidth:        %d\n\theight:  "
                       "     %d\n\t2-pass:       %s\n\tb-frames:     %d\n\tGPU:          %d\n"),
         enc->name(), rateControl.c_str(), static_cast<int>(rate), cqp, ctx->gop_size, preset, profile, level,
         ctx->width, ctx->height, twoPass ? "true" : "false", bframes, gpu);

    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // Everything set on the context and its private options above has to be in place by now, as
    // the encoder reads it while opening.
    int ret = avcodec_open2(ctx, enc->codec, nullptr);
    if (ret < 0) {
        blog(LOG_WARNING, VK_NVENC_LINE("Failed to open NVENC codec: %s"), enc->name(), ErrorText(ret, text));
        return false;
    }
    enc->frame = av_frame_alloc();
    enc->received = av_packet_alloc();
    if (enc->frame == nullptr || enc->received == nullptr) {
        blog(LOG_WARNING, VK_NVENC_LINE("Failed to allocate video frame"), enc->name());
        return false;
    }
    // Set once: the picture is reused, and Encode changes just its pixels and timestamp.
    enc->frame->format = ctx->pix_fmt;
    enc->frame->width = ctx->width;
    enc->frame->height = ctx->height;
    enc->frame->colorspace = ctx->colorspace;
    enc->frame->color_range = ctx->color_range;
    // Rows are padded to multiples of 32 bytes, so a line can be longer than the picture is wide:
    // 854 pixels of NV12 luma take 864 bytes. Encode must therefore step by linesize.
    ret = av_image_alloc(enc->frame->data, enc->frame->linesize, ctx->width, ctx->height, ctx->pix_fmt, 32);
    if (ret < 0) {
        blog(LOG_WARNING, VK_NVENC_LINE("Failed to allocate dst_picture: %s"), enc->name(), ErrorText(ret, text));
        return false;
    }
    enc->initialized = true;
    return true;
}

// Returns null on failure, with the unique_ptr freeing what exists by then.
void* Create(obs_data_t* settings, obs_encoder_t* encoder) {
    auto enc = std::make_unique<NvencEncoder>();
    enc->encoder = encoder;
    enc->codec = avcodec_find_encoder_by_name(kEncoderName);
    // Falls back to the older name for FFmpeg builds that lack the current one.
    if (enc->codec == nullptr) enc->codec = avcodec_find_encoder_by_name(kOldEncoderName);
    ONAIR_LOGI("---------------------------------");
    if (enc->codec == nullptr) {
        blog(LOG_WARNING, VK_NVENC_LINE("Couldn't find encoder"), enc->name());
        return nullptr;
    }
    enc->context = avcodec_alloc_context3(enc->codec);
    if (enc->context == nullptr) {
        blog(LOG_WARNING, VK_NVENC_LINE("Failed to create codec context"), enc->name());
        return nullptr;
    }
    if (!Configure(enc.get(), settings)) return nullptr;
    return enc.release();  // libobs owns the instance until destroy
}

void Destroy(void* data) { std::unique_ptr<NvencEncoder> enc(static_cast<NvencEncoder*>(data)); }

// Rows of plane `plane` of a frame `height` rows high.
int PlaneRows(enum AVPixelFormat format, int plane, int height) {
    if (plane == 0 || format == AV_PIX_FMT_YUV444P) return height;
    // The 4:2:0 formats have half as many chroma rows, rounded up so that an odd height keeps its
    // last line: 1081 gives 541.
    return (height + 1) / 2;
}

// Encodes one frame. False means an encoder error; true with *received false means the encoder
// took the frame but has no packet ready.
bool Encode(void* data, struct encoder_frame* frame, struct encoder_packet* packet, bool* received) {
    auto* enc = static_cast<NvencEncoder*>(data);
    EncodeTimer timer(enc->encoder);
    AVFrame* out = enc->frame;
    // NV12 has a luma plane and one interleaved chroma plane; the other formats have three planes.
    const int planes = enc->context->pix_fmt == AV_PIX_FMT_NV12 ? 2 : 3;
    for (int p = 0; p < planes; ++p) {
        const int rows = PlaneRows(enc->context->pix_fmt, p, enc->height);
        // The strides of source and picture may differ, so rows are copied one by one and the
        // shorter stride bounds each copy.
        const size_t bytes = std::min<size_t>(frame->linesize[p], static_cast<size_t>(out->linesize[p]));
        for (int y = 0; y < rows; ++y)
            std::memcpy(out->data[p] + static_cast<size_t>(y) * out->linesize[p],
                        frame->data[p] + static_cast<size_t>(y) * frame->linesize[p], bytes);
    }
    // Passed through unscaled, since the context's time base is one tick per frame.
    out->pts = frame->pts;
    int ret = avcodec_send_frame(enc->context, out);
    if (ret >= 0) {
        ret = avcodec_receive_packet(enc->context, enc->received);
        // Not an error: the encoder is holding frames back, as it does with B-frames, and a later
        // call will return the packet.
        if (ret == AVERROR(EAGAIN)) ret = 0;
    }
    if (ret < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        blog(LOG_WARNING, VK_NVENC_LINE("nvenc_encode: Error encoding: %s"), enc->name(), ErrorText(ret, text));
        return false;
    }
    *received = enc->received->size > 0;
    if (!*received) return true;
    // libobs wants the headers and SEI apart from the picture data, so they are cut out of the
    // first packet; later packets are copied whole.
    if (enc->firstPacket) {
        uint8_t *proper = nullptr, *header = nullptr, *sei = nullptr;
        size_t properSize = 0, headerSize = 0, seiSize = 0;
        obs_extract_avc_headers(enc->received->data, static_cast<size_t>(enc->received->size), &proper, &properSize,
                                &header, &headerSize, &sei, &seiSize);
        enc->packet.assign(proper, proper + properSize);
        enc->header.assign(header, header + headerSize);
        enc->sei.assign(sei, sei + seiSize);
        // The extraction allocates three separate buffers with libobs's allocator, so each needs
        // bfree once its bytes are copied.
        bfree(proper);
        bfree(header);
        bfree(sei);
        enc->firstPacket = false;
    } else {
        enc->packet.assign(enc->received->data, enc->received->data + enc->received->size);
    }
    packet->pts = enc->received->pts;
    packet->dts = enc->received->dts;
    // Comes after the timestamps and data have been read, because it resets the packet.
    av_packet_unref(enc->received);
    packet->data = enc->packet.data();
    packet->size = enc->packet.size();
    packet->type = OBS_ENCODER_VIDEO;
    // Found by scanning the H.264 data itself, not from FFmpeg's packet flags.
    packet->keyframe = obs_avc_keyframe(packet->data, packet->size);
    return true;
}

// Defaults for a new configuration: constant 2500 kbit/s, automatic keyframe interval (0),
// two-pass on and two B-frames.
void GetDefaults(obs_data_t* settings) {
    obs_data_set_default_string(settings, kRateControl, "CBR");
    obs_data_set_default_int(settings, kBitrate, 2500);
    obs_data_set_default_int(settings, kCqp, 23);
    obs_data_set_default_int(settings, kKeyintSec, 0);
    obs_data_set_default_string(settings, kPreset, "default");
    obs_data_set_default_string(settings, kProfile, "main");
    obs_data_set_default_string(settings, kLevel, "auto");
    obs_data_set_default_bool(settings, kTwoPass, true);
    obs_data_set_default_int(settings, kGpu, 0);
    obs_data_set_default_int(settings, kBFrames, 2);
}

// Runs when the rate control choice changes: bitrate shows for CBR and VBR, cqp for CQP, and
// neither for lossless. Returning true tells libobs to redraw the properties.
bool RateControlModified(obs_properties_t* props, obs_property_t*, obs_data_t* settings) {
    const char* mode = obs_data_get_string(settings, kRateControl);
    const bool cqp = strcasecmp(mode, "CQP") == 0;
    const bool lossless = strcasecmp(mode, kLossless) == 0;
    obs_property_set_visible(obs_properties_get(props, kBitrate), !cqp && !lossless);
    obs_property_set_visible(obs_properties_get(props, kCqp), cqp);
    obs_property_t* presets = obs_properties_get(props, kPreset);
    const size_t count = obs_property_list_item_count(presets);
    // Lossless leaves just "default" and "hp" selectable, the positions fixed by kPresets; other
    // modes enable all entries again.
    for (size_t i = 0; i < count; ++i) obs_property_list_item_disable(presets, i, lossless && i != 0 && i != 2);
    return true;
}

// Uses each string as both the shown text and the stored value, so these items are not translated.
// N is deduced from a named array or a braced list.
template <size_t N>
void AddItems(obs_property_t* list, const char* const (&items)[N]) {
    for (const char* item : items) obs_property_list_add_string(list, item, item);
}

// Builds the settings form. Its ranges guide the user interface, and the stored values are what
// Configure reads back.
obs_properties_t* GetProperties(void*) {
    obs_properties_t* props = obs_properties_create();
    obs_property_t* p = obs_properties_add_list(props, kRateControl, obs_module_text(kRateControlLabel),
                                                OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    AddItems(p, {"CBR", "VBR", "CQP"});
    // The label is translated while the stored value stays "lossless", the text Configure compares
    // with.
    obs_property_list_add_string(p, obs_module_text(kLosslessLabel), kLossless);
    obs_property_set_modified_callback(p, RateControlModified);
    obs_properties_add_int(props, kBitrate, obs_module_text(kBitrateLabel), 50, 300000, 50);
    obs_properties_add_int(props, kCqp, obs_module_text(kCqpLabel), 0, 50, 1);
    obs_properties_add_int(props, kKeyintSec, obs_module_text(kKeyintLabel), 0, 10, 1);
    p = obs_properties_add_list(props, kPreset, obs_module_text(kPresetLabel), OBS_COMBO_TYPE_LIST,
                                OBS_COMBO_FORMAT_STRING);
    // Pairs each preset with the label at the same index, so both arrays need the same length.
    for (size_t i = 0; i < std::size(kPresets); ++i)
        obs_property_list_add_string(p, obs_module_text(kPresetLabels[i]), kPresets[i]);
    p = obs_properties_add_list(props, kProfile, obs_module_text(kProfileLabel), OBS_COMBO_TYPE_LIST,
                                OBS_COMBO_FORMAT_STRING);
    AddItems(p, kProfiles);
    p = obs_properties_add_list(props, kLevel, obs_module_text(kLevelLabel), OBS_COMBO_TYPE_LIST,
                                OBS_COMBO_FORMAT_STRING);
    AddItems(p, kLevels);
    obs_properties_add_bool(props, kTwoPass, obs_module_text(kTwoPassLabel));
    obs_properties_add_int(props, kGpu, obs_module_text(kGpuLabel), 0, 8, 1);
    obs_properties_add_int(props, kBFrames, obs_module_text(kBFramesLabel), 0, 4, 1);
    return props;
}

// Lends the instance's own bytes, which stay valid until Destroy once the first packet has filled
// them. Size 0 before that still returns true.
bool GetExtraData(void* data, uint8_t** extraData, size_t* size) {
    auto* enc = static_cast<NvencEncoder*>(data);
    *extraData = enc->header.data();
    *size = enc->header.size();
    return true;
}

// Works like GetExtraData, for the SEI part of the first packet.
bool GetSeiData(void* data, uint8_t** seiData, size_t* size) {
    auto* enc = static_cast<NvencEncoder*>(data);
    *seiData = enc->sei.data();
    *size = enc->sei.size();
    return true;
}

// Replaces the proposed format with one the encoder takes, so libobs converts frames before Encode
// sees them.
void GetVideoInfo(void* data, struct video_scale_info* info) {
    info->format = X264Settings::InputFormat(static_cast<NvencEncoder*>(data)->encoder, info->format);
}

}  // namespace

// Value-initialised, so the callbacks not set here stay null.
struct obs_encoder_info FFmpegNvenc::Info() {
    struct obs_encoder_info info {};
    info.id = kId;
    info.type = OBS_ENCODER_VIDEO;
    info.codec = kCodec;
    info.get_name = GetName;
    info.create = Create;
    info.destroy = Destroy;
    info.encode = Encode;
    info.get_defaults = GetDefaults;
    info.get_properties = GetProperties;
    info.get_extra_data = GetExtraData;
    info.get_sei_data = GetSeiData;
    info.get_video_info = GetVideoInfo;
    return info;
}

}  // namespace onair_modules
