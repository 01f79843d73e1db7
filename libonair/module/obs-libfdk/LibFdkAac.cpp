// The "libfdk_aac" encoder kind: settings, the AAC interface's set-up in the order the encoder needs it, and one
// access unit per encode call with times counted in samples less the encoder's delay.
#include "module/obs-libfdk/LibFdkAac.h"

#include <media-io/audio-io.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "aac/AacEncoderApi.h"
#include "common/ModuleTable.h"
#include "module/EncodeTimer.h"
#include "module/ModuleText.h"
#include "util/OnairLog.h"

namespace onair_modules {

namespace {

// Wraps one AAC encoder handle per instance behind the libobs encoder callbacks. Create reads the
// settings and the audio output's format, has OpenInterface configure the handle, and sizes the
// buffers from the values the encoder reports back. Encode then feeds one PCM frame per call and
// hands out the access unit, if there is one, from a buffer the instance owns. The reported values
// in info also serve the frame size, the delay correction and the decoder configuration, so those
// callbacks depend on a successful Create.
constexpr char kId[] = "libfdk_aac";
constexpr char kCodec[] = "AAC";
constexpr char kNameKey[] = "LibFDK";
constexpr char kBitrate[] = "bitrate";
constexpr char kBitrateLabel[] = "Bitrate";
constexpr char kAfterburner[] = "afterburner";
constexpr char kAfterburnerLabel[] = "Afterburner";

constexpr long long kDefaultBitrate = 128;
constexpr int kMinBitrate = 32;
constexpr int kMaxBitrate = 256;
constexpr int kBitrateStep = 32;
constexpr int kMaxChannels = 6;
// With at most 6 channels this gives 6 * 768 = 4608 bytes, so the minimum of 8192 decides the
// output area's size for each channel count Create accepts.
constexpr int kBytesPerChannel = 768;
constexpr int kMinPacketBuffer = 8192;
constexpr uint32_t kLeadWord = 100;
constexpr size_t kLeadBytes = sizeof(uint32_t);

struct ErrorRow {
    int code;
    const char* text;
};
// Searched from top to bottom by ErrorText; a code without a row gets the unknown-error text.
constexpr ErrorRow kErrors[] = {
    {0x00, "No error"},
    {0x20, "Invalid handle"},
    {0x21, "Memory allocation error"},
    {0x22, "Unsupported parameter"},
    {0x23, "Invalid config"},
    {0x40, "Initialization error"},
    {0x41, "AAC library initialization error"},
    {0x42, "SBR library initialization error"},
    {0x43, "Transport library initialization error"},
    {0x44, "Metadata library initialization error"},
    {0x60, "Encoding error"},
    {0x80, "End of file"},
};
constexpr char kUnknownError[] = "Unknown error";

// One encoder instance.
struct FdkEncoder {
    obs_encoder_t* encoder = nullptr;
    int channels = 0;
    int sampleRate = 0;
    // Owned by the instance and closed by the destructor, also when set-up fails halfway through
    // Create.
    HANDLE_AACENCODER handle = nullptr;
    // Filled at the end of OpenInterface. Frame length, delay and configuration bytes are read
    // from here afterwards.
    AACENC_InfoStruct info{};
    // Samples per channel fed to the encoder so far, including frames that gave no output.
    uint64_t totalSamples = 0;
    int frameSizeBytes = 0;
    std::unique_ptr<uint8_t[]> packetBuffer;  // the lead word, then the output area
    int packetBufferSize = 0;

    ~FdkEncoder() {
        if (handle != nullptr) aacEncClose(&handle);
    }
    // Skips the 4 lead bytes, so neither the encoder nor the packet's data pointer touches them.
    uint8_t* outputArea() { return packetBuffer.get() + kLeadBytes; }
};

const char* GetName(void*) { return obs_module_text(kNameKey); }

// The names list the channel elements from front to back: MODE_1_2_2_1 is 1 + 2 + 2 + 1 = 6
// channels. Create has already refused counts outside 1 to 6, so the default branch is not reached
// from there.
CHANNEL_MODE ChannelMode(int channels) {
    switch (channels) {
        case 1:
            return MODE_1;
        case 2:
            return MODE_2;
        case 3:
            return MODE_1_2;
        case 4:
            return MODE_1_2_1;
        case 5:
            return MODE_1_2_2;
        case 6:
            return MODE_1_2_2_1;
        default:
            return MODE_INVALID;
    }
}

// Sets up the AAC interface in the order the kind needs; false after logging the failing step.
bool OpenInterface(FdkEncoder* enc, int bitrate, bool afterburner) {
    AACENC_ERROR err = aacEncOpen(&enc->handle, 0, static_cast<unsigned>(enc->channels));
    if (err != AACENC_OK) {
        ONAIR_LOGE("aacEncOpen(&enc->fdkhandle, 0, enc->channels) failed: %s", LibFdkAac::ErrorText(err));
        return false;
    }
    // The table keeps each parameter, its value and its log text together, and the loop applies
    // the rows in this order, stopping at the first refusal. Object type 2 is AAC-LC and transport
    // type 0 is raw access units without ADTS headers, which is why a decoder also needs the
    // configuration from GetExtraData.
    const struct {
        AACENC_PARAM param;
        int value;
        const char* text;  // the call as the failure line names it
    } steps[] = {
        {AACENC_AOT, 2, "AACENC_AOT, 2"},
        {AACENC_SAMPLERATE, enc->sampleRate, "AACENC_SAMPLERATE, enc->sample_rate"},
        {AACENC_CHANNELMODE, ChannelMode(enc->channels), "AACENC_CHANNELMODE, mode"},
        {AACENC_CHANNELORDER, 1, "AACENC_CHANNELORDER, 1"},
        {AACENC_BITRATEMODE, 0, "AACENC_BITRATEMODE, 0"},
        {AACENC_BITRATE, bitrate, "AACENC_BITRATE, bitrate"},
        {AACENC_TRANSMUX, 0, "AACENC_TRANSMUX, 0"},
        {AACENC_AFTERBURNER, afterburner ? 1 : 0, "AACENC_AFTERBURNER, afterburner"},
    };
    for (const auto& step : steps) {
        err = aacEncoder_SetParam(enc->handle, step.param, static_cast<unsigned>(step.value));
        if (err == AACENC_OK) continue;
        ONAIR_LOGE("aacEncoder_SetParam(enc->fdkhandle, %s) failed: %s", step.text, LibFdkAac::ErrorText(err));
        return false;
    }
    // A call with null buffers encodes nothing; it makes the library apply the parameters set
    // above. It has to come before aacEncInfo, whose frame length, delay and configuration depend
    // on them.
    err = aacEncEncode(enc->handle, nullptr, nullptr, nullptr, nullptr);
    if (err != AACENC_OK) {
        ONAIR_LOGE("aacEncEncode(enc->fdkhandle, NULL, NULL, NULL, NULL) failed: %s", LibFdkAac::ErrorText(err));
        return false;
    }
    err = aacEncInfo(enc->handle, &enc->info);
    if (err != AACENC_OK) {
        ONAIR_LOGE("aacEncInfo(enc->fdkhandle, &enc->info) failed: %s", LibFdkAac::ErrorText(err));
        return false;
    }
    return true;
}

void* Create(obs_data_t* settings, obs_encoder_t* encoder) {
    // The setting is in kilobits per second and the encoder takes bits per second: the default 128
    // becomes 128000.
    const int bitrate = static_cast<int>(obs_data_get_int(settings, kBitrate) * 1000);
    const bool afterburner = obs_data_get_bool(settings, kAfterburner);
    if (bitrate == 0) {
        ONAIR_LOGE("Invalid bitrate");
        return nullptr;
    }
    auto enc = std::make_unique<FdkEncoder>();
    enc->encoder = encoder;
    audio_t* audio = obs_encoder_audio(encoder);
    enc->channels = static_cast<int>(audio_output_get_channels(audio));
    enc->sampleRate = static_cast<int>(audio_output_get_sample_rate(audio));
    // Checked before the interface opens, because the channel mode and both buffer sizes are
    // derived from this count.
    if (enc->channels < 1 || enc->channels > kMaxChannels) {
        ONAIR_LOGE("Invalid channel count");
        ONAIR_LOGW("libfdk_aac encoder creation failed");
        return nullptr;
    }
    if (!OpenInterface(enc.get(), bitrate, afterburner)) {
        ONAIR_LOGW("libfdk_aac encoder creation failed");
        return nullptr;  // closes the interface
    }
    // Bytes of one interleaved 16-bit frame: 2 channels with a frame length of 1024 give 2 * 1024
    // * 2 = 4096. It must follow OpenInterface, since the frame length is zero until then.
    enc->frameSizeBytes = enc->channels * static_cast<int>(enc->info.frameLength) * 2;
    enc->packetBufferSize = std::max(enc->channels * kBytesPerChannel, kMinPacketBuffer);
    enc->packetBuffer = std::make_unique<uint8_t[]>(kLeadBytes + static_cast<size_t>(enc->packetBufferSize));
    std::memcpy(enc->packetBuffer.get(), &kLeadWord, kLeadBytes);
    ONAIR_LOGI("libfdk_aac encoder created");
    ONAIR_LOGI("libfdk_aac bitrate: %d, channels: %d", bitrate / 1000, enc->channels);
    return enc.release();  // libobs owns the instance until destroy
}

void Destroy(void* data) {
    if (data == nullptr) return;
    // Taking ownership back runs the destructor, which closes the handle; the explicit reset makes
    // the log line follow the close.
    std::unique_ptr<FdkEncoder> enc(static_cast<FdkEncoder*>(data));
    enc.reset();
    ONAIR_LOGI("libfdk_aac encoder destroyed");
}

// Passes one full frame through the encoder. A false answer means the encoder failed; a call that
// merely yields no output yet answers true with received set to false.
bool Encode(void* data, struct encoder_frame* frame, struct encoder_packet* packet, bool* received) {
    auto* enc = static_cast<FdkEncoder*>(data);
    EncodeTimer timer(enc->encoder);
    // The format is interleaved, so all channels lie in the first plane.
    void* inBuf = frame->data[0];
    // Sizes are in bytes, and the element size of 2 matches the 16-bit format requested in
    // GetAudioInfo.
    int inId = IN_AUDIO_DATA, inSize = enc->frameSizeBytes, inEl = 2;
    AACENC_BufDesc in{1, &inBuf, &inId, &inSize, &inEl};
    void* outBuf = enc->outputArea();
    int outId = OUT_BITSTREAM_DATA, outSize = enc->packetBufferSize, outEl = 1;
    AACENC_BufDesc out{1, &outBuf, &outId, &outSize, &outEl};
    // The input count covers all channels together, so stereo with a frame length of 1024 passes
    // 2048. The second value says that there is no ancillary data.
    AACENC_InArgs inArgs{enc->channels * static_cast<int>(enc->info.frameLength), 0};
    AACENC_OutArgs outArgs{};
    const AACENC_ERROR err = aacEncEncode(enc->handle, &in, &out, &inArgs, &outArgs);
    if (err != AACENC_OK) {
        ONAIR_LOGE("Failed to encode frame: %s", LibFdkAac::ErrorText(err));
        return false;
    }
    // Counted before the output check, so that frames the encoder only buffers still move the
    // clock forward.
    enc->totalSamples += enc->info.frameLength;
    if (outArgs.numOutBytes == 0) {
        *received = false;
        return true;
    }
    *received = true;
    // The packet borrows the instance's buffer, and the next encode call writes over it.
    packet->data = enc->outputArea();
    packet->size = static_cast<size_t>(outArgs.numOutBytes);
    packet->type = OBS_ENCODER_AUDIO;
    // Both operands are made signed because the first results can lie below zero: with a frame
    // length of 1024 and a delay of 2048, the first frame gives 1024 - 2048 = -1024.
    packet->pts = static_cast<int64_t>(enc->totalSamples) - static_cast<int64_t>(enc->info.nDelay);
    packet->dts = packet->pts;
    packet->timebase_num = 1;
    // One tick is one sample, so at 48000 Hz a step of 1024 lasts about 21.3 ms.
    packet->timebase_den = enc->sampleRate;
    return true;
}

// Samples per channel in each frame; Encode relies on receiving exactly this many.
size_t GetFrameSize(void* data) { return static_cast<FdkEncoder*>(data)->info.frameLength; }

void GetDefaults(obs_data_t* settings) {
    obs_data_set_default_int(settings, kBitrate, kDefaultBitrate);
    obs_data_set_default_bool(settings, kAfterburner, true);
}

obs_properties_t* GetProperties(void*) {
    obs_properties_t* props = obs_properties_create();
    obs_properties_add_int(props, kBitrate, obs_module_text(kBitrateLabel), kMinBitrate, kMaxBitrate, kBitrateStep);
    obs_properties_add_bool(props, kAfterburner, obs_module_text(kAfterburnerLabel));
    return props;
}

// Lends the decoder configuration stored inside the instance, so the pointer is valid only until
// Destroy and the caller must not free it.
bool GetExtraData(void* data, uint8_t** extraData, size_t* size) {
    auto* enc = static_cast<FdkEncoder*>(data);
    *extraData = enc->info.confBuf;
    *size = enc->info.confSize;
    return true;
}

void GetAudioInfo(void*, struct audio_convert_info* info) { info->format = AUDIO_FORMAT_16BIT; }

}  // namespace

// No update callback is set, so bitrate and afterburner take effect only when an encoder is
// created.
struct obs_encoder_info LibFdkAac::Info() {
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

void LibFdkAac::Install() { obs_func::ModuleTable::SetEncoder(kId, Info()); }

// Returns a pointer to constant text, which the caller must not free.
const char* LibFdkAac::ErrorText(int code) {
    for (const ErrorRow& row : kErrors)
        if (row.code == code) return row.text;
    return kUnknownError;
}

}  // namespace onair_modules
