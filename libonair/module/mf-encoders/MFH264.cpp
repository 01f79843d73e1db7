// The Media Foundation H.264 encoder kinds: descriptors to types, settings to codec properties, encode calls.
#include "module/mf-encoders/MFH264.h"

#include <memory>
#include <util/profiler.hpp>

#include "mf/MfApi.h"
#include "module/ModuleText.h"
#include "module/mf-encoders/H264Encoder.h"

namespace onair_modules {

namespace {

using mf::E_FAIL;
using mf::FAILED;
using mf::S_OK;
using mf::SUCCEEDED;

using MF::EncoderDescriptor;
using MF::H264Encoder;
using MF::H264RateControl;

// Fills one libobs encoder record with callbacks and registers a copy of it for each hardware
// H.264 transform that can really be created. Create reads the settings into an instance context,
// builds the encoder from it and lets the encoder call back into ApplyCustomProperties during its
// setup. From then on Encode feeds frames in and takes packets out, while Update rereads the
// settings and passes on the few values that may change on a live encoder. The settings UI
// callbacks share no state with an instance: they only show and hide properties according to the
// current settings. A descriptor is shared by the registered kind and its instances, so it stays
// alive as long as one of them needs it.
constexpr char kCodec[] = "h264";
constexpr char kCreateScope[] = "MFH264_Create";
// The %s takes the descriptor's name, so each encoder kind gets a profiler entry of its own.
constexpr char kEncodeScopeFormat[] = "MFH264_Encode(%s)";

// These keys tie UpdateParams, GetDefaults and GetProperties together, and saved settings carry
// them too. A key renamed here no longer finds the value a user stored under the old one, and the
// default applies instead.
constexpr char kProfile[] = "mf_h264_profile";
constexpr char kKeyInt[] = "mf_h264_key_int";
constexpr char kRateControl[] = "mf_h264_rate_control";
constexpr char kBitrate[] = "mf_h264_bitrate";
constexpr char kUseBufSize[] = "mf_h264_use_buf_size";
constexpr char kBufSize[] = "mf_h264_buf_size";
constexpr char kQpI[] = "mf_h264_qp_i";
constexpr char kQpP[] = "mf_h264_qp_p";
constexpr char kQpB[] = "mf_h264_qp_b";
constexpr char kUseAdvanced[] = "mf_h264_use_advanced";
constexpr char kUseMaxBitrate[] = "mf_h264_use_max_bitrate";
constexpr char kMaxBitrate[] = "mf_h264_max_bitrate";
constexpr char kLowLatency[] = "mf_h264_use_low_latency";
constexpr char kBFrames[] = "mf_h264_b_frames";
constexpr char kMinQp[] = "mf_h264_min_qp";
constexpr char kMaxQp[] = "mf_h264_max_qp";

// The labels are lookup keys for obs_module_text, not the text a user sees.
constexpr char kProfileLabel[] = "MF.H264.Profile";
constexpr char kKeyIntLabel[] = "MF.H264.KeyframeIntervalSec";
constexpr char kRateControlLabel[] = "MF.H264.RateControl";
constexpr char kCbr[] = "MF.H264.CBR";
constexpr char kVbr[] = "MF.H264.VBR";
constexpr char kCqp[] = "MF.H264.CQP";
constexpr char kBitrateLabel[] = "MF.H264.Bitrate";
constexpr char kUseBufSizeLabel[] = "MF.H264.CustomBufsize";
constexpr char kBufSizeLabel[] = "MF.H264.BufferSize";
constexpr char kQpILabel[] = "MF.H264.QPI";
constexpr char kQpPLabel[] = "MF.H264.QPP";
constexpr char kQpBLabel[] = "MF.H264.QPB";
constexpr char kAdvancedLabel[] = "MF.H264.Advanced";
constexpr char kUseMaxBitrateLabel[] = "MF.H264.CustomMaxBitrate";
constexpr char kMaxBitrateLabel[] = "MF.H264.MaxBitrate";
constexpr char kLowLatencyLabel[] = "MF.H264.LowLatency";
constexpr char kBFramesLabel[] = "MF.H264.BFrames";
constexpr char kMinQpLabel[] = "MF.H264.MinQP";
constexpr char kMaxQpLabel[] = "MF.H264.MaxQP";

// The lower bound holds for both bitrate fields. The upper one also limits the buffer size, whose
// own range starts at 0.
constexpr int kMinBitrate = 50;
constexpr int kMaxBitrateLimit = 10000000;

// Hangs on a registered kind as its type data. Its reference keeps the descriptor alive, and with
// it the id string that the registration record points into.
struct TypeData {
    std::shared_ptr<EncoderDescriptor> descriptor;
};

// One encoder instance: the last settings read by UpdateParams, plus the encoder they are applied
// to. Create allocates it, libobs carries it as an opaque pointer, and Destroy deletes it.
struct MFH264Context {
    obs_encoder_t* encoder = nullptr;
    std::shared_ptr<EncoderDescriptor> descriptor;
    std::unique_ptr<H264Encoder> h264Encoder;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t framerateNum = 0;
    uint32_t framerateDen = 0;
    uint32_t keyint = 0;
    bool advanced = false;
    uint32_t bitrate = 0;
    uint32_t maxBitrate = 0;
    bool useMaxBitrate = false;
    uint32_t bufferSize = 0;
    bool useBufferSize = false;
    int profile = 0;
    // Kept as the plain number from the settings, so that a value outside the known modes reaches
    // the default case of ApplyCustomProperties and is refused there.
    int rateControl = 0;
    MF::QpValues qp;
    uint32_t minQp = 0;
    uint32_t maxQp = 0;
    bool lowLatency = false;
    uint32_t bFrames = 0;
    // Null until the first Encode, which stores the name once and reuses the pointer for each
    // later frame.
    const char* encodeScope = nullptr;
};

// Settings hold 64-bit signed integers, and the cast keeps the low 32 bits: -1 would come out as
// 4294967295. The property ranges keep values entered in the UI clear of this.
uint32_t ReadUInt32(obs_data_t* settings, const char* key) {
    return static_cast<uint32_t>(obs_data_get_int(settings, key));
}

// Keeps the low 16 bits, so 65537 would come out as 1. The quantizer range of the UI ends at 51
// and fits easily.
uint16_t ReadUInt16(obs_data_t* settings, const char* key) {
    return static_cast<uint16_t>(obs_data_get_int(settings, key));
}

// Needs ctx->encoder to be set already, since size and frame rate come from it rather than from
// the settings. It only fills the context; handing values to the encoder is left to
// ApplyCustomProperties and Update.
void UpdateParams(MFH264Context* ctx, obs_data_t* settings) {
    video_t* video = obs_encoder_video(ctx->encoder);
    const struct video_output_info* voi = video_output_get_info(video);
    // The size is asked of the encoder and not of the video output, because libobs can scale the
    // picture for a single encoder.
    ctx->width = obs_encoder_get_width(ctx->encoder);
    ctx->height = obs_encoder_get_height(ctx->encoder);
    ctx->framerateNum = voi->fps_num;
    ctx->framerateDen = voi->fps_den;
    ctx->keyint = ReadUInt32(settings, kKeyInt);
    ctx->advanced = obs_data_get_bool(settings, kUseAdvanced);
    ctx->bitrate = ReadUInt32(settings, kBitrate);
    ctx->maxBitrate = ReadUInt32(settings, kMaxBitrate);
    ctx->useMaxBitrate = obs_data_get_bool(settings, kUseMaxBitrate);
    ctx->bufferSize = ReadUInt32(settings, kBufSize);
    ctx->useBufferSize = obs_data_get_bool(settings, kUseBufSize);
    ctx->profile = static_cast<int>(obs_data_get_int(settings, kProfile));
    ctx->rateControl = static_cast<int>(obs_data_get_int(settings, kRateControl));
    ctx->qp.i = ReadUInt16(settings, kQpI);
    ctx->qp.defaultQp = ctx->qp.i;
    ctx->qp.p = ReadUInt16(settings, kQpP);
    ctx->qp.b = ReadUInt16(settings, kQpB);
    ctx->minQp = ReadUInt16(settings, kMinQp);
    ctx->maxQp = ReadUInt16(settings, kMaxQp);
    ctx->lowLatency = obs_data_get_bool(settings, kLowLatency);
    ctx->bFrames = ReadUInt32(settings, kBFrames);
}

// Sets the codec properties from the settings; false when the rate-control mode is unknown.
bool ApplyCustomProperties(MFH264Context* ctx) {
    H264Encoder* enc = ctx->h264Encoder.get();
    enc->ApplyRateControlMode(static_cast<H264RateControl>(ctx->rateControl));
    enc->ApplyKeyframeSeconds(ctx->keyint);
    enc->ApplyEntropyCoding(MF::H264EntropyEncoding::CABAC);
    // With the advanced switch off these four properties are not sent at all, so the values behind
    // the hidden controls, such as the default of 2 B-frames, have no effect here.
    if (ctx->advanced) {
        enc->ApplyLowLatency(ctx->lowLatency);
        enc->ApplyBFrameCount(ctx->bFrames);
        enc->ApplyMinQp(ctx->minQp);
        enc->ApplyMaxQp(ctx->maxQp);
    }
    if (ctx->rateControl == static_cast<int>(H264RateControl::VBR) && ctx->advanced && ctx->useMaxBitrate) {
        ctx->rateControl = static_cast<int>(H264RateControl::ConstrainedVBR);
    }
    switch (static_cast<H264RateControl>(ctx->rateControl)) {
        case H264RateControl::CBR:
            enc->ApplyMeanBitrate(ctx->bitrate);
            enc->ApplyMaxBitrate(ctx->useMaxBitrate ? ctx->maxBitrate : ctx->bitrate);
            if (ctx->useBufferSize) {
                enc->ApplyBufferSize(ctx->bufferSize);
            }
            return true;
        case H264RateControl::ConstrainedVBR:
            enc->ApplyMeanBitrate(ctx->bitrate);
            enc->ApplyMaxBitrate(ctx->advanced && ctx->useMaxBitrate ? ctx->maxBitrate : ctx->bitrate);
            if (ctx->useBufferSize) {
                enc->ApplyBufferSize(ctx->bufferSize);
            }
            return true;
        case H264RateControl::VBR:
            enc->ApplyMeanBitrate(ctx->bitrate);
            if (ctx->useBufferSize) {
                enc->ApplyBufferSize(ctx->bufferSize);
            }
            return true;
        // A constant-quantizer stream is steered by the I, P and B values alone, so neither a
        // bitrate nor a buffer size is sent.
        case H264RateControl::CQP:
            enc->ApplyQp(ctx->qp);
            return true;
        // This false is the answer the encoder's Initialize gets from its callback.
        default:
            return false;
    }
}

const char* GetName(void* typeData) {
    return obs_module_text(static_cast<TypeData*>(typeData)->descriptor->Name().c_str());
}

// Takes ownership back from libobs. Leaving the scope deletes the context, and with it the encoder
// and this instance's reference to the descriptor.
void Destroy(void* data) { std::unique_ptr<MFH264Context> ctx(static_cast<MFH264Context*>(data)); }

// Builds the instance in a fixed order: the encoder handle first, then the descriptor and the
// settings, then the encoder object that is constructed from them. A null result tells libobs that
// creation failed.
void* Create(obs_data_t* settings, obs_encoder_t* encoder) {
    ProfileScope(kCreateScope);
    auto ctx = std::make_unique<MFH264Context>();
    ctx->encoder = encoder;
    ctx->descriptor = static_cast<TypeData*>(obs_encoder_get_type_data(encoder))->descriptor;
    UpdateParams(ctx.get(), settings);
    ProfileScope(ctx->descriptor->Name().c_str());
    ctx->h264Encoder =
        std::make_unique<H264Encoder>(encoder, ctx->descriptor, ctx->width, ctx->height, ctx->framerateNum,
                                      ctx->framerateDen, static_cast<MF::H264Profile>(ctx->profile), ctx->bitrate);
    // The callback gets a plain pointer because the context still belongs to the unique_ptr. The
    // address stays the same after release, and the encoder lives inside the context, so it cannot
    // outlast what the pointer refers to.
    MFH264Context* raw = ctx.get();
    // The encoder must be stored in the context before this call, since ApplyCustomProperties
    // fetches it from there. On failure the unique_ptr frees everything built so far.
    if (!ctx->h264Encoder->Initialize([raw] { return ApplyCustomProperties(raw); })) {
        return nullptr;
    }
    return ctx.release();  // libobs owns the instance until destroy
}

// One call takes one frame in and gives at most one packet out. Returning false reports an encoder
// error to libobs; a frame that yields no packet yet is reported by true with *received left
// false.
bool Encode(void* data, struct encoder_frame* frame, struct encoder_packet* packet, bool* received) {
    auto* ctx = static_cast<MFH264Context*>(data);
    // The profiler keeps the name pointer beyond this call, so the formatted text is placed in
    // libobs' name store instead of a local string.
    if (ctx->encodeScope == nullptr) {
        ctx->encodeScope =
            profile_store_name(obs_get_profiler_name_store(), kEncodeScopeFormat, ctx->descriptor->Name().c_str());
    }
    ProfileScope(ctx->encodeScope);
    *received = false;
    MF::H264Status status = MF::H264Status::Failure;
    if (!ctx->h264Encoder->ProcessInput(frame->data, frame->linesize, static_cast<uint64_t>(frame->pts), &status)) {
        return false;
    }
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    uint64_t pts = 0;
    uint64_t dts = 0;
    bool keyframe = false;
    if (!ctx->h264Encoder->ProcessOutput(&bytes, &length, &pts, &dts, &keyframe, &status)) {
        return false;
    }
    // Not a failure: the transform may hold frames back, for instance to reorder B-frames, before
    // the first packet comes out.
    if (status == MF::H264Status::NeedMoreInput) {
        return true;
    }
    // The packet gets the encoder's own pointer and no copy is made here, so the bytes must remain
    // valid after this method returns.
    packet->data = bytes;
    packet->size = length;
    // The encoder counts in unsigned 64-bit values while libobs uses signed ones. The cast
    // restores negative timestamps: 0xFFFFFFFFFFFFFFFF becomes -1.
    packet->pts = static_cast<int64_t>(pts);
    packet->dts = static_cast<int64_t>(dts);
    packet->type = OBS_ENCODER_VIDEO;
    packet->keyframe = keyframe;
    *received = true;
    return true;
}

// Refreshes the whole context, but hands only the mean bitrate and the quantizers to the running
// encoder. A changed profile, size or keyframe interval is merely stored by this call.
bool Update(void* data, obs_data_t* settings) {
    auto* ctx = static_cast<MFH264Context*>(data);
    UpdateParams(ctx, settings);
    ctx->h264Encoder->ApplyMeanBitrate(ctx->bitrate);
    ctx->h264Encoder->ApplyQp(ctx->qp);
    return true;
}

void GetDefaults(obs_data_t* settings) {
    obs_data_set_default_int(settings, kProfile, static_cast<long long>(MF::H264Profile::Main));
    obs_data_set_default_int(settings, kKeyInt, 2);
    obs_data_set_default_int(settings, kRateControl, static_cast<long long>(H264RateControl::CBR));
    obs_data_set_default_int(settings, kBitrate, 2500);
    obs_data_set_default_bool(settings, kUseBufSize, false);
    obs_data_set_default_int(settings, kBufSize, 2500);
    obs_data_set_default_int(settings, kQpI, 26);
    obs_data_set_default_int(settings, kQpP, 26);
    obs_data_set_default_int(settings, kQpB, 26);
    obs_data_set_default_bool(settings, kUseAdvanced, false);
    obs_data_set_default_bool(settings, kUseMaxBitrate, false);
    obs_data_set_default_int(settings, kMaxBitrate, 2500);
    obs_data_set_default_bool(settings, kLowLatency, true);
    obs_data_set_default_int(settings, kBFrames, 2);
    obs_data_set_default_int(settings, kMinQp, 1);
    obs_data_set_default_int(settings, kMaxQp, 51);
}

// The name must belong to a property that GetProperties has added.
void SetVisible(obs_properties_t* props, const char* name, bool visible) {
    obs_property_set_visible(obs_properties_get(props, name), visible);
}

// Compares in 64 bits, as the setting is read, so no odd value is narrowed into a valid mode.
// ConstrainedVBR is left out because the UI list does not offer it.
bool IsBitrateMode(long long rateControl) {
    return rateControl == static_cast<long long>(H264RateControl::CBR) ||
           rateControl == static_cast<long long>(H264RateControl::VBR);
}

// The field needs both switches. With the custom maximum ticked but the advanced switch off, it
// stays hidden.
void ShowMaxBitrate(obs_properties_t* props, obs_data_t* settings) {
    SetVisible(props, kMaxBitrate,
               obs_data_get_bool(settings, kUseAdvanced) && obs_data_get_bool(settings, kUseMaxBitrate));
}

// Hides all eight mode-dependent controls first and then shows those of the chosen mode, so
// nothing is left over from the previous one. CQP ends with just the three quantizers; CBR with
// both the advanced and buffer switches off ends with the bitrate and the buffer switch. An
// unknown mode shows none of the eight.
bool RateControlModified(obs_properties_t* props, obs_property_t*, obs_data_t* settings) {
    for (const char* name : {kBitrate, kUseBufSize, kBufSize, kUseMaxBitrate, kMaxBitrate, kQpI, kQpP, kQpB}) {
        SetVisible(props, name, false);
    }
    const long long rateControl = obs_data_get_int(settings, kRateControl);
    if (IsBitrateMode(rateControl)) {
        SetVisible(props, kBufSize, obs_data_get_bool(settings, kUseBufSize));
        ShowMaxBitrate(props, settings);
        SetVisible(props, kBitrate, true);
        SetVisible(props, kUseBufSize, true);
        SetVisible(props, kUseMaxBitrate, obs_data_get_bool(settings, kUseAdvanced));
    } else if (rateControl == static_cast<long long>(H264RateControl::CQP)) {
        SetVisible(props, kQpI, true);
        SetVisible(props, kQpP, true);
        SetVisible(props, kQpB, true);
    }
    // True asks libobs to have the settings view refreshed; without it the new visibility would
    // not appear at once.
    return true;
}

bool BufferSizeModified(obs_properties_t* props, obs_property_t*, obs_data_t* settings) {
    SetVisible(props, kBufSize, obs_data_get_bool(settings, kUseBufSize));
    return true;
}

bool AdvancedModified(obs_properties_t* props, obs_property_t*, obs_data_t* settings) {
    const bool advanced = obs_data_get_bool(settings, kUseAdvanced);
    for (const char* name : {kMinQp, kMaxQp, kLowLatency, kBFrames}) {
        SetVisible(props, name, advanced);
    }
    // In CQP mode RateControlModified has hidden the maximum-bitrate controls, and the check keeps
    // the advanced switch from bringing them back.
    if (IsBitrateMode(obs_data_get_int(settings, kRateControl))) {
        SetVisible(props, kUseMaxBitrate, advanced);
        ShowMaxBitrate(props, settings);
    }
    return true;
}

bool MaxBitrateModified(obs_properties_t* props, obs_property_t*, obs_data_t* settings) {
    ShowMaxBitrate(props, settings);
    return true;
}

// The void pointer is ignored, so each kind gets the same controls. The caller owns the returned
// set.
obs_properties_t* GetProperties(void*) {
    obs_properties_t* props = obs_properties_create();
    obs_property_t* list = obs_properties_add_list(props, kProfile, obs_module_text(kProfileLabel), OBS_COMBO_TYPE_LIST,
                                                   OBS_COMBO_FORMAT_INT);
    obs_property_list_add_int(list, "baseline", static_cast<long long>(MF::H264Profile::Baseline));
    obs_property_list_add_int(list, "main", static_cast<long long>(MF::H264Profile::Main));
    obs_property_list_add_int(list, "high", static_cast<long long>(MF::H264Profile::High));
    obs_properties_add_int(props, kKeyInt, obs_module_text(kKeyIntLabel), 0, 20, 1);
    list = obs_properties_add_list(props, kRateControl, obs_module_text(kRateControlLabel), OBS_COMBO_TYPE_LIST,
                                   OBS_COMBO_FORMAT_INT);
    obs_property_list_add_int(list, obs_module_text(kCbr), static_cast<long long>(H264RateControl::CBR));
    obs_property_list_add_int(list, obs_module_text(kVbr), static_cast<long long>(H264RateControl::VBR));
    obs_property_list_add_int(list, obs_module_text(kCqp), static_cast<long long>(H264RateControl::CQP));
    // The callbacks are attached to the controls other controls depend on: the mode list and the
    // three switches.
    obs_property_set_modified_callback(list, RateControlModified);
    obs_properties_add_int(props, kBitrate, obs_module_text(kBitrateLabel), kMinBitrate, kMaxBitrateLimit, 1);
    obs_property_t* p = obs_properties_add_bool(props, kUseBufSize, obs_module_text(kUseBufSizeLabel));
    obs_property_set_modified_callback(p, BufferSizeModified);
    obs_properties_add_int(props, kBufSize, obs_module_text(kBufSizeLabel), 0, kMaxBitrateLimit, 1);
    obs_properties_add_int(props, kQpI, obs_module_text(kQpILabel), 0, 51, 1);
    obs_properties_add_int(props, kQpP, obs_module_text(kQpPLabel), 0, 51, 1);
    obs_properties_add_int(props, kQpB, obs_module_text(kQpBLabel), 0, 51, 1);
    p = obs_properties_add_bool(props, kUseAdvanced, obs_module_text(kAdvancedLabel));
    obs_property_set_modified_callback(p, AdvancedModified);
    p = obs_properties_add_bool(props, kUseMaxBitrate, obs_module_text(kUseMaxBitrateLabel));
    obs_property_set_modified_callback(p, MaxBitrateModified);
    obs_properties_add_int(props, kMaxBitrate, obs_module_text(kMaxBitrateLabel), kMinBitrate, kMaxBitrateLimit, 1);
    obs_properties_add_bool(props, kLowLatency, obs_module_text(kLowLatencyLabel));
    obs_properties_add_int(props, kBFrames, obs_module_text(kBFramesLabel), 0, 16, 1);
    obs_properties_add_int(props, kMinQp, obs_module_text(kMinQpLabel), 1, 51, 1);
    obs_properties_add_int(props, kMaxQp, obs_module_text(kMaxQpLabel), 1, 51, 1);
    return props;
}

// The encoder reports a 32-bit length, which goes through a local because libobs expects a size_t.
// On failure *size is left as it was.
bool GetExtraData(void* data, uint8_t** extraData, size_t* size) {
    uint32_t length = 0;
    if (!static_cast<MFH264Context*>(data)->h264Encoder->ExtraData(extraData, &length)) {
        return false;
    }
    *size = length;
    return true;
}

bool GetSeiData(void*, uint8_t**, size_t*) { return false; }

// Makes libobs convert frames to NV12 before Encode sees them. The other fields of info keep what
// the caller put there.
void GetVideoInfo(void*, struct video_scale_info* info) { info->format = VIDEO_FORMAT_NV12; }

// Drops only the kind's own reference; the descriptor survives while an instance still shares it.
void FreeTypeData(void* typeData) { std::unique_ptr<TypeData> owned(static_cast<TypeData*>(typeData)); }

// Being listed does not prove that a transform works on this machine, so one is really created and
// released again on return. Only S_OK counts; another success code is taken as a no.
bool CanCreate(const EncoderDescriptor& descriptor) {
    mf::ComPtr<mf::IMFTransform> transform;
    return mf::CoCreateInstance(descriptor.Guid(), nullptr, mf::CLSCTX_INPROC_SERVER, mf::IMFTransform::Iid(),
                                transform.PutVoid()) == S_OK;
}

}  // namespace

struct obs_encoder_info MFH264Info() {
    // The empty braces zero the record, so callbacks that are not set below are null, as are the
    // id and the type data.
    struct obs_encoder_info info {};
    info.type = OBS_ENCODER_VIDEO;
    info.codec = kCodec;
    info.get_name = GetName;
    info.create = Create;
    info.destroy = Destroy;
    info.encode = Encode;
    info.update = Update;
    info.get_defaults = GetDefaults;
    info.get_properties = GetProperties;
    info.get_extra_data = GetExtraData;
    info.get_sei_data = GetSeiData;
    info.get_video_info = GetVideoInfo;
    info.free_type_data = FreeTypeData;
    info.caps = OBS_ENCODER_CAP_DEPRECATED;
    return info;
}

void RegisterMediaFoundationH264() {
    struct obs_encoder_info info = MFH264Info();
    for (const std::shared_ptr<EncoderDescriptor>& descriptor : EncoderDescriptor::Enumerate()) {
        // The cheap type check comes first, so no software transform is instantiated just to be
        // skipped.
        if (descriptor->Type() == MF::EncoderType::Software || !CanCreate(*descriptor)) {
            continue;
        }
        info.id = descriptor->Id().c_str();  // lives in the descriptor the type data holds
        // Each kind needs its own heap object, because libobs hands it back to FreeTypeData when
        // the kind goes away. The record itself can be reused in the next round, as libobs copies
        // it on registration.
        info.type_data = new TypeData{descriptor};
        obs_register_encoder(&info);
    }
}

}  // namespace onair_modules
