// The "mf_aac" encoder kind: settings, creation with best-matched parameters, encode steps and registration.
#include "module/mf-encoders/MFAac.h"

#include <memory>

#include "module/ModuleText.h"
#include "module/mf-encoders/MFAACEncoder.h"
#include "module/mf-encoders/MFLog.h"
#include "win/Version.h"

using onair_modules::MFAACEncoder;

namespace {

// Connects MFAACEncoder to libobs as an audio encoder kind. RegisterMediaFoundationAAC checks the
// Windows version and registers the callback table from MFAacInfo; libobs then calls MFAAC_Create,
// passes the resulting pointer to the other instance callbacks and ends with MFAAC_Destroy. Each
// MFAAC_Encode call pushes one frame in and takes at most one packet out.
constexpr char kId[] = "mf_aac";
constexpr char kCodec[] = "AAC";
constexpr char kNameKey[] = "MFAACEnc";
constexpr char kBitrate[] = "bitrate";
constexpr char kBitrateLabel[] = "Bitrate";
constexpr long long kDefaultBitrate = 128;
// Minimum, maximum and step yield 96, 128, 160 and 192, exactly the bitrates MFAACEncoder accepts;
// change them together with its table.
constexpr int kMinBitrate = 96;
constexpr int kMaxBitrate = 192;
constexpr int kBitrateStep = 32;
// Samples per channel in one AAC frame, so each encode call delivers the input for one packet.
constexpr size_t kFrameSize = 1024;
// Must agree with AUDIO_FORMAT_16BIT in MFAAC_GetAudioInfo, or the byte counts and durations in
// ProcessInput would be wrong.
constexpr uint32_t kBitsPerSample = 16;
constexpr uint32_t kWindows8Major = 6;
constexpr uint32_t kWindows8Minor = 2;

// Windows 8 is version 6.2, so 6.1 fails and 10.0 passes on the major number alone. If the version
// cannot be read the answer is false, and the encoder is not registered.
bool IsWindows8OrLater() {
    win::OsVersionInfoEx version;
    if (!win::GetVersionEx(&version)) {
        return false;
    }
    if (version.majorVersion != kWindows8Major) {
        return version.majorVersion > kWindows8Major;
    }
    return version.minorVersion >= kWindows8Minor;
}

}  // namespace

extern "C" {

const char* MFAAC_GetName(void*) { return obs_module_text(kNameKey); }

void* MFAAC_Create(obs_data_t* settings, obs_encoder_t* encoder) {
    const auto bitrate = static_cast<uint32_t>(obs_data_get_int(settings, kBitrate));
    // Has to come before the matching, which would quietly turn 0 into 96.
    if (bitrate == 0) {
        blog(LOG_ERROR, VK_MF_AAC_LINE("Invalid bitrate specified"), kCodec, obs_encoder_get_name(encoder));
        return nullptr;
    }
    audio_t* audio = obs_encoder_audio(encoder);
    const auto channels = static_cast<uint32_t>(audio_output_get_channels(audio));
    const auto requestedRate = audio_output_get_sample_rate(audio);
    const uint32_t sampleRate = MFAACEncoder::FindBestSampleRateMatch(requestedRate);
    if (sampleRate != requestedRate) {
        blog(LOG_WARNING, VK_MF_AAC_LINE("unsupported sample rate; resampling to best guess '%d' instead of '%d'"),
             kCodec, obs_encoder_get_name(encoder), static_cast<int>(sampleRate), static_cast<int>(requestedRate));
    }
    const uint32_t matchedBitrate = MFAACEncoder::FindBestBitrateMatch(bitrate);
    if (matchedBitrate != bitrate) {
        blog(LOG_WARNING, VK_MF_AAC_LINE("unsupported bitrate; resampling to best guess '%d' instead of '%d'"), kCodec,
             obs_encoder_get_name(encoder), static_cast<int>(matchedBitrate), static_cast<int>(bitrate));
    }
    auto enc = std::make_unique<MFAACEncoder>(encoder, matchedBitrate, channels, sampleRate, kBitsPerSample);
    // On failure the unique_ptr deletes the instance, and the null result tells libobs that
    // creation failed.
    if (!enc->Initialize()) {
        return nullptr;
    }
    return enc.release();  // libobs owns the instance until destroy
}

void MFAAC_Destroy(void* data) { std::unique_ptr<MFAACEncoder> enc(static_cast<MFAACEncoder*>(data)); }

// Returning true without setting received means the frame was taken but no packet is ready yet;
// false means an encoding error.
bool MFAAC_Encode(void* data, struct encoder_frame* frame, struct encoder_packet* packet, bool* received) {
    auto* enc = static_cast<MFAACEncoder*>(data);
    MFAACEncoder::Status status = MFAACEncoder::Status::Failure;
    if (!enc->ProcessInput(frame->data[0], frame->linesize[0], static_cast<uint64_t>(frame->pts), &status)) {
        return false;
    }
    // A frame the transform refuses is not kept for another try, so it counts as a failure.
    if (status == MFAACEncoder::Status::NotAccepting) {
        return false;
    }
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    uint64_t pts = 0;
    if (!enc->ProcessOutput(&bytes, &length, &pts, &status)) {
        return false;
    }
    if (status == MFAACEncoder::Status::NeedMoreInput) {
        return true;
    }
    packet->data = bytes;
    packet->size = length;
    packet->pts = static_cast<int64_t>(pts);
    // Audio packets leave in presentation order, so decode and presentation times are equal. Both
    // count samples, hence the timebase of 1 / sample rate below.
    packet->dts = static_cast<int64_t>(pts);
    packet->timebase_num = 1;
    packet->timebase_den = static_cast<int32_t>(enc->SampleRate());
    packet->type = OBS_ENCODER_AUDIO;
    *received = true;
    return true;
}

size_t MFAAC_GetFrameSize(void*) { return kFrameSize; }

void MFAAC_GetDefaults(obs_data_t* settings) { obs_data_set_default_int(settings, kBitrate, kDefaultBitrate); }

obs_properties_t* MFAAC_GetProperties(void*) {
    obs_properties_t* props = obs_properties_create();
    obs_properties_add_int(props, kBitrate, obs_module_text(kBitrateLabel), kMinBitrate, kMaxBitrate, kBitrateStep);
    return props;
}

bool MFAAC_GetExtraData(void* data, uint8_t** extraData, size_t* size) {
    uint32_t length = 0;
    static_cast<MFAACEncoder*>(data)->ExtraData(extraData, &length);
    *size = length;
    return true;
}

// Asks libobs for interleaved 16-bit samples, which is why MFAAC_Encode reads plane 0 only. The
// rate goes through the same matching as in MFAAC_Create, so the delivered audio fits the
// transform's input type.
void MFAAC_GetAudioInfo(void*, struct audio_convert_info* info) {
    info->format = AUDIO_FORMAT_16BIT;
    info->samples_per_sec = MFAACEncoder::FindBestSampleRateMatch(info->samples_per_sec);
}

}  // extern "C"

namespace onair_modules {

struct obs_encoder_info MFAacInfo() {
    // Zero-initialised, so callbacks not assigned below stay null. The strings are static arrays
    // and remain valid after the return.
    struct obs_encoder_info info {};
    info.id = kId;
    info.type = OBS_ENCODER_AUDIO;
    info.codec = kCodec;
    info.get_name = MFAAC_GetName;
    info.create = MFAAC_Create;
    info.destroy = MFAAC_Destroy;
    info.encode = MFAAC_Encode;
    info.get_frame_size = MFAAC_GetFrameSize;
    info.get_defaults = MFAAC_GetDefaults;
    info.get_properties = MFAAC_GetProperties;
    info.get_extra_data = MFAAC_GetExtraData;
    info.get_audio_info = MFAAC_GetAudioInfo;
    return info;
}

void RegisterMediaFoundationAAC() {
    if (!IsWindows8OrLater()) {
        blog(LOG_WARNING, VK_MF_LINE("plugin is disabled for performance reasons on Windows versions prior to 8"));
        return;
    }
    blog(LOG_DEBUG, VK_MF_LINE("Adding Media Foundation AAC Encoder"));
    struct obs_encoder_info info = MFAacInfo();
    obs_register_encoder(&info);
}

}  // namespace onair_modules
