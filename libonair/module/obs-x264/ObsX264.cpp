// The "obs_x264" encoder kind: registration record, settings and properties, x264's open, reconfiguration and
// encode calls, the stream headers and the scrambling of encrypted pushes.
#include "module/obs-x264/ObsX264.h"

#include <strings.h>
#include <util/platform.h>

#include <memory>
#include <vector>

#include "common/ModuleTable.h"
#include "common/ObsExt.h"
#include "module/EncodeTimer.h"
#include "module/ModuleText.h"
#include "module/obs-x264/SliceScrambler.h"
#include "module/obs-x264/X264Settings.h"
#include "util/OnairLog.h"

namespace onair_modules {

namespace {

// Puts one x264 encoder instance behind the libobs encoder callbacks that Info collects and
// Install registers. Create fills the parameters through X264Settings::Apply, opens x264 and reads
// the stream headers once; each Encode call then feeds one raw picture and hands back whatever
// finished access unit x264 has, in a buffer the instance owns. Update rewrites the same
// parameters in place and passes them to the running encoder. Encode also takes the picture layout
// from those parameters, so they have to agree with the format GetVideoInfo gives libobs. The
// setting keys here are the ones X264Settings.cpp reads.
constexpr char kId[] = "obs_x264";
constexpr char kCodec[] = "h264";
constexpr char kName[] = "x264";
constexpr char kPerformanceReason[] = "x264 encoding";

constexpr char kBitrate[] = "bitrate";
constexpr char kUseBufsize[] = "use_bufsize";
constexpr char kBufferSize[] = "buffer_size";
constexpr char kKeyintSec[] = "keyint_sec";
constexpr char kCrf[] = "crf";
constexpr char kVfr[] = "vfr";
constexpr char kRateControl[] = "rate_control";
constexpr char kPreset[] = "preset";
constexpr char kProfile[] = "profile";
constexpr char kTune[] = "tune";
constexpr char kOptions[] = "x264opts";

constexpr char kBitrateLabel[] = "Bitrate";
constexpr char kUseBufsizeLabel[] = "CustomBufsize";
constexpr char kBufferSizeLabel[] = "BufferSize";
constexpr char kKeyintLabel[] = "KeyframeIntervalSec";
constexpr char kCrfLabel[] = "CRF";
constexpr char kVfrLabel[] = "VFR";
constexpr char kRateControlLabel[] = "RateControl";
constexpr char kPresetLabel[] = "CPUPreset";
constexpr char kProfileLabel[] = "Profile";
constexpr char kTuneLabel[] = "Tune";
constexpr char kOptionsLabel[] = "EncoderOptions";
constexpr char kNoneLabel[] = "None";

constexpr char kDefaultRateControl[] = "CBR";
constexpr char kDefaultPreset[] = "veryfast";
constexpr long long kDefaultBitrate = 2500;
constexpr long long kDefaultCrf = 23;
constexpr int kMaxBitrate = 10000000;
// The H.264 unit type of SEI, by which ReadHeaders keeps those units apart from the parameter
// sets.
constexpr uint8_t kSeiType = 6;

const char* const kRateControls[] = {"CBR", "ABR", "VBR", "CRF"};
// These names and the tunes below must also stand in the lists of X264Settings.cpp: a preset
// missing there is replaced by "veryfast", and a tune missing there is dropped.
const char* const kPresetList[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                   "medium",    "slow",      "slower",   "veryslow", "placebo"};
const char* const kProfileList[] = {"baseline", "main", "high"};
const char* const kTuneList[] = {"film", "animation", "grain",      "stillimage",
                                 "psnr", "ssim",      "fastdecode", "zerolatency"};

// A unique_ptr does not call its deleter on null, so an instance whose open failed is destroyed
// without a close.
struct FreeContext {
    void operator()(x264_t* context) const { x264_encoder_close(context); }
};

// One encoder instance.
struct X264Encoder {
    obs_encoder_t* encoder = nullptr;
    // Zeroed here and given x264's defaults by the first Apply. Later updates change it in place,
    // so a value Apply does not write keeps what it had.
    x264_param_t params{};
    std::unique_ptr<x264_t, FreeContext> context;
    // The last access unit. libobs gets a pointer into it, so the bytes hold only until the next
    // Encode or Destroy.
    std::vector<uint8_t> packet;
    // Filled once in Create, like the SEI below, and not changed afterwards; the pointers handed
    // to libobs therefore stay valid until Destroy.
    std::vector<uint8_t> header;
    std::vector<uint8_t> sei;
    os_performance_token_t* performance = nullptr;
    SliceScrambler scrambler;

    // The body runs before the members are destroyed, so the token ends first and the x264 context
    // closes after it. The token is still null when Create fails early.
    ~X264Encoder() {
        if (performance != nullptr) os_end_high_performance(performance);
    }
};

// Appends bytes, growing the capacity to the larger of twice the old one and the size needed.
void Append(std::vector<uint8_t>* bytes, const uint8_t* data, size_t size) {
    const size_t needed = bytes->size() + size;
    // With capacity 1000 and 900 bytes held, adding 300 needs 1200 and reserves 2000; adding 1500
    // needs 2400 and reserves just that.
    if (needed > bytes->capacity()) bytes->reserve(std::max(bytes->capacity() * 2, needed));
    bytes->insert(bytes->end(), data, data + size);
}

// Sorts the units x264 returns for the stream start: SEI goes to one buffer, the rest to the
// other. Apply turns repeated headers off, so keyframes do not carry the parameter sets and this
// copy is where a consumer gets them. The payloads are copied because x264 owns the returned
// memory.
void ReadHeaders(X264Encoder* enc) {
    x264_nal_t* nals = nullptr;
    int count = 0;
    x264_encoder_headers(enc->context.get(), &nals, &count);
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t>* target = nals[i].i_type == kSeiType ? &enc->sei : &enc->header;
        Append(target, nals[i].p_payload, static_cast<size_t>(nals[i].i_payload));
    }
}

const char* GetName(void*) { return kName; }

// A null return tells libobs that creation failed; the unique_ptr then frees the half-built
// instance on each early exit.
void* Create(obs_data_t* settings, obs_encoder_t* encoder) {
    auto enc = std::make_unique<X264Encoder>();
    enc->encoder = encoder;
    if (!X264Settings::Apply(&enc->params, encoder, settings, true)) {
        ONAIR_LOGW("bad settings specified");
        return nullptr;
    }
    enc->context.reset(x264_encoder_open(&enc->params));
    if (enc->context == nullptr) {
        ONAIR_LOGW("x264 failed to load");
        return nullptr;
    }
    ReadHeaders(enc.get());
    enc->performance = os_request_high_performance(kPerformanceReason);
    return enc.release();  // libobs owns the instance until destroy
}

void Destroy(void* data) { std::unique_ptr<X264Encoder> enc(static_cast<X264Encoder*>(data)); }

// Passes false for a first run, so preset, tune and profile stay as they were at Create and only
// the remaining settings are written again before x264 takes them over.
bool Update(void* data, obs_data_t* settings) {
    auto* enc = static_cast<X264Encoder*>(data);
    if (!X264Settings::Apply(&enc->params, enc->encoder, settings, false)) return false;
    const int result = x264_encoder_reconfig(enc->context.get(), &enc->params);
    if (result != 0) {
        ONAIR_LOGW("Failed to reconfigure: %d", result);
        return false;
    }
    return true;
}

// False means an error. True with *received false means the picture was accepted but no packet is
// ready, so the caller must look at both.
bool Encode(void* data, struct encoder_frame* frame, struct encoder_packet* packet, bool* received) {
    if (data == nullptr || frame == nullptr || packet == nullptr || received == nullptr) {
        ONAIR_LOGE("obs_x264_encode faild");
        return false;
    }
    auto* enc = static_cast<X264Encoder*>(data);
    EncodeTimer timer(enc->encoder);
    x264_picture_t picture;
    x264_picture_t output;
    x264_picture_init(&picture);
    picture.i_pts = frame->pts;
    picture.img.i_csp = enc->params.i_csp;
    // NV12 has a luma plane and one interleaved chroma plane; I420 and I444 have three separate
    // planes.
    picture.img.i_plane = enc->params.i_csp == X264_CSP_NV12 ? 2 : 3;
    for (int i = 0; i < picture.img.i_plane; ++i) {
        picture.img.i_stride[i] = static_cast<int>(frame->linesize[i]);
        picture.img.plane[i] = frame->data[i];
    }
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_encode(enc->context.get(), &nals, &count, &picture, &output) < 0) {
        ONAIR_LOGW("encode failed");
        return false;
    }
    *received = count != 0;
    // x264 can hold pictures back, for instance while its frame threads fill, so no units is a
    // normal result.
    if (count == 0) return true;

    video_t* video = obs_encoder_video(enc->encoder);
    const bool scramble = video != nullptr && video_output_is_encrypt(video);
    enc->packet.clear();
    for (int i = 0; i < count; ++i) {
        // An offset is kept and not a pointer, because Append may move the buffer. Scrambling
        // works on this copy, one unit at a time, and leaves x264's own memory as it was.
        const size_t at = enc->packet.size();
        Append(&enc->packet, nals[i].p_payload, static_cast<size_t>(nals[i].i_payload));
        if (scramble) enc->scrambler.ScrambleUnit(enc->packet.data() + at, enc->packet.size() - at);
    }
    // Taken only after the loop, when the buffer can no longer move.
    packet->data = enc->packet.data();
    packet->size = enc->packet.size();
    packet->type = OBS_ENCODER_VIDEO;
    // The times come from x264's output picture, since the packet may belong to an earlier picture
    // than the one just passed in.
    packet->pts = output.i_pts;
    packet->dts = output.i_dts;
    packet->keyframe = output.b_keyframe != 0;
    obs_encoder_set_last_packet(enc->encoder, packet->pts, packet->dts);
    return true;
}

// The buffer size equals the bitrate, which is also what Apply uses while "use_bufsize" is off.
// Empty strings mean no profile, no tune and no extra options.
void GetDefaults(obs_data_t* settings) {
    obs_data_set_default_int(settings, kBitrate, kDefaultBitrate);
    obs_data_set_default_bool(settings, kUseBufsize, false);
    obs_data_set_default_int(settings, kBufferSize, kDefaultBitrate);
    obs_data_set_default_int(settings, kKeyintSec, 0);
    obs_data_set_default_int(settings, kCrf, kDefaultCrf);
    obs_data_set_default_bool(settings, kVfr, false);
    obs_data_set_default_string(settings, kRateControl, kDefaultRateControl);
    obs_data_set_default_string(settings, kPreset, kDefaultPreset);
    obs_data_set_default_string(settings, kProfile, "");
    obs_data_set_default_string(settings, kTune, "");
    obs_data_set_default_string(settings, kOptions, "");
}

bool IsMode(obs_data_t* settings, const char* mode) {
    return strcasecmp(obs_data_get_string(settings, kRateControl), mode) == 0;
}

// The buffer size shows only when a custom size is on and the mode is not CRF, where Apply sets it
// to 0. Returning true makes libobs refresh the property view.
bool UseBufsizeModified(obs_properties_t* props, obs_property_t*, obs_data_t* settings) {
    const bool useBufsize = obs_data_get_bool(settings, kUseBufsize);
    obs_property_set_visible(obs_properties_get(props, kBufferSize), useBufsize && !IsMode(settings, "CRF"));
    return true;
}

// CBR and ABR show the bitrate, CRF shows the quality value, and VBR shows both because it aims at
// a quality under a bitrate limit. The buffer size depends on the mode too, so its own callback
// finishes the work.
bool RateControlModified(obs_properties_t* props, obs_property_t* p, obs_data_t* settings) {
    const bool crf = IsMode(settings, "CRF");
    obs_property_set_visible(obs_properties_get(props, kCrf), !IsMode(settings, "CBR") && !IsMode(settings, "ABR"));
    obs_property_set_visible(obs_properties_get(props, kBitrate), !crf);
    obs_property_set_visible(obs_properties_get(props, kUseBufsize), !crf);
    return UseBufsizeModified(props, p, settings);
}

// The array length is deduced, so a name added to a list appears without another change here.
template <size_t N>
obs_property_t* AddList(obs_properties_t* props, const char* key, const char* label, const char* const (&items)[N],
                        bool withNone) {
    obs_property_t* list =
        obs_properties_add_list(props, key, obs_module_text(label), OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    // The stored value is the empty string, which Apply takes as nothing chosen.
    if (withNone) obs_property_list_add_string(list, obs_module_text(kNoneLabel), "");
    for (const char* item : items) obs_property_list_add_string(list, item, item);
    return list;
}

obs_properties_t* GetProperties(void*) {
    obs_properties_t* props = obs_properties_create();
    obs_property_t* rateControl = AddList(props, kRateControl, kRateControlLabel, kRateControls, false);
    obs_property_set_modified_callback(rateControl, RateControlModified);
    obs_properties_add_int(props, kBitrate, obs_module_text(kBitrateLabel), 50, kMaxBitrate, 1);
    obs_property_t* useBufsize = obs_properties_add_bool(props, kUseBufsize, obs_module_text(kUseBufsizeLabel));
    obs_property_set_modified_callback(useBufsize, UseBufsizeModified);
    obs_properties_add_int(props, kBufferSize, obs_module_text(kBufferSizeLabel), 0, kMaxBitrate, 1);
    obs_properties_add_int(props, kCrf, obs_module_text(kCrfLabel), 0, 51, 1);
    obs_properties_add_int(props, kKeyintSec, obs_module_text(kKeyintLabel), 0, 20, 1);
    AddList(props, kPreset, kPresetLabel, kPresetList, false);
    AddList(props, kProfile, kProfileLabel, kProfileList, true);
    AddList(props, kTune, kTuneLabel, kTuneList, true);
    obs_properties_add_bool(props, kVfr, obs_module_text(kVfrLabel));
    obs_properties_add_text(props, kOptions, obs_module_text(kOptionsLabel), OBS_TEXT_DEFAULT);
    return props;
}

// Lends the parameter sets without a copy; the instance keeps ownership.
bool GetExtraData(void* data, uint8_t** extraData, size_t* size) {
    auto* enc = static_cast<X264Encoder*>(data);
    if (enc->context == nullptr) return false;
    *extraData = enc->header.data();
    *size = enc->header.size();
    return true;
}

bool GetSeiData(void* data, uint8_t** seiData, size_t* size) {
    auto* enc = static_cast<X264Encoder*>(data);
    if (enc->context == nullptr) return false;
    *seiData = enc->sei.data();
    *size = enc->sei.size();
    return true;
}

// Uses the same choice as Apply, so that libobs converts its frames to the layout x264 was opened
// with.
void GetVideoInfo(void* data, struct video_scale_info* info) {
    auto* enc = static_cast<X264Encoder*>(data);
    info->format = X264Settings::InputFormat(enc->encoder, info->format);
}

}  // namespace

struct obs_encoder_info ObsX264::Info() {
    // Value-initialised, so callbacks not set below are null.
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
    info.update = Update;
    info.get_extra_data = GetExtraData;
    info.get_sei_data = GetSeiData;
    info.get_video_info = GetVideoInfo;
    return info;
}

void ObsX264::Install() { obs_func::ModuleTable::SetEncoder(kId, Info()); }

// The pointer leads into the instance and ends with it; null data gives null.
const x264_param_t* ObsX264::Parameters(void* data) {
    return data != nullptr ? &static_cast<X264Encoder*>(data)->params : nullptr;
}

}  // namespace onair_modules
