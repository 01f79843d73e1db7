// The output handler of one push: output, encoders, settings, signals, figures and SEI user data.
#include "livemanager/push/SimpleOutput.h"

#include <obs-encoder.h>
#include <util/platform.h>

#include <algorithm>
#include <cstring>

#include "avmanager/avhandle/AudioEncoders.h"
#include "common/GlobalCore.h"
#include "common/ObsExt.h"
#include "livemanager/push/PushOutputKinds.h"
#include "module/obs-outputs/RtmpStream.h"
#include "util/OnairLog.h"

namespace livemanager {
namespace {

// Builds an output and the encoders for a push's media flags, feeds them settings from the config
// and turns libobs signals into calls on a weakly held callback. The constructor makes the output
// and connects the signals; startStreaming then applies the encoder settings, binds encoders and
// service to the output and starts it. From there the signals keep active_ and started_ current.
// They carry a raw pointer to this object, so the destructor must disconnect them before it takes
// anything apart. The callback and the sent rate have a lock each, because signals and callers
// both reach them.
constexpr char kOutputName[] = "simple_stream";
constexpr char kH264Kind[] = "obs_x264";
constexpr char kH264Name[] = "simple_h264_stream";
constexpr char kAacName[] = "simple_aac";

constexpr char kVideo[] = "Video";
constexpr char kAudio[] = "Audio";
constexpr char kOutput[] = "Output";
constexpr char kVBitrate[] = "VBitrate";
constexpr char kKeyint[] = "Keyint_sec";
constexpr char kProfile[] = "profile";
constexpr char kPreset[] = "preset";
constexpr char kScaleCX[] = "ScaleCX";
constexpr char kScaleCY[] = "ScaleCY";
constexpr char kABitrate[] = "ABitrate";
constexpr char kReconnect[] = "Reconnect";
constexpr char kRetryDelay[] = "RetryDelay";
constexpr char kMaxRetries[] = "MaxRetries";

constexpr char kSetProfile[] = "profile";
constexpr char kSetPreset[] = "preset";
constexpr char kSetKeyint[] = "keyint_sec";
constexpr char kSetRateControl[] = "rate_control";
constexpr char kSetBitrate[] = "bitrate";
constexpr char kCbr[] = "CBR";
constexpr char kBindIp[] = "bind_ip";
constexpr char kBindDefault[] = "default";
constexpr char kIsRecord[] = "is_record";
constexpr char kCode[] = "code";
constexpr char kIsDrop[] = "is_drop";

#define LOG_CREATED "#SimpleOutput instance create."
#define LOG_RELEASED "#SimpleOutput instance release."
#define LOG_NO_OUTPUT "Failed to create stream output (simple output)"
#define LOG_NO_H264 "Failed to create h264 streaming encoder (simple output)"
#define LOG_NO_AAC "Failed to create aac streaming encoder (simple output)"
#define LOG_SCALE "stream output scale:%ux%u"
#define LOG_SEI_QUEUED "user data of %d bytes waits for the next picture"

constexpr int kDefaultVBitrate = 512;
constexpr int kDefaultKeyint = 2;
constexpr int kDefaultABitrate = 64;
constexpr int kWantedAacBitrate = 160;
constexpr char kDefaultProfile[] = "baseline";
constexpr char kDefaultPreset[] = "veryfast";
constexpr size_t kEncoderTextMax = 15;

constexpr size_t kIdentifierSize = 16;
constexpr uint8_t kSeiNal = 6;
constexpr uint8_t kUserDataUnregistered = 5;
constexpr uint8_t kStopByte = 0x80;
constexpr uint8_t kEmulationPrevention = 0x03;

const char* ConnectFailText(int code) {
    switch (code) {
        case -1:
            return "Output.ConnectFail.BadPath";
        case -2:
            return "Output.ConnectFail.ConnectFailed";
        case -3:
            return "Output.ConnectFail.InvalidStream";
        case -5:
            return "Output.ConnectFail.Disconnected";
        // Codes without a case of their own, -4 among them, share the general error text.
        default:
            return "Output.ConnectFail.Error";
    }
}

SimpleOutput* Self(void* data) { return static_cast<SimpleOutput*>(data); }

struct SignalRow {
    const char* name;
    signal_callback_t handler;
};

}  // namespace

// ---- Figures without libobs.

std::vector<uint8_t> SimpleOutput::SeiUnit(const uint8_t* identifier, const uint8_t* data, size_t length) {
    // Builds one H.264 SEI unit: payload type, payload size, 16 identifier bytes, the data and a
    // stop byte, all escaped behind a start code. The identifier must point to at least 16 bytes,
    // because that many are read whatever it holds.
    std::vector<uint8_t> payload{kUserDataUnregistered};
    size_t size = length + kIdentifierSize;
    // The size is written as a run of 255 bytes and a last byte below 255. 300 data bytes and the
    // 16 of the identifier make 316, written as 255, 61. A size of exactly 255 is written as 255,
    // 0, which is why the test includes equality.
    while (size >= 255) {
        payload.push_back(255);
        size -= 255;
    }
    payload.push_back(static_cast<uint8_t>(size));
    payload.insert(payload.end(), identifier, identifier + kIdentifierSize);
    if (length > 0) payload.insert(payload.end(), data, data + length);
    payload.push_back(kStopByte);
    // The start code stays outside the escaping, which would turn its 0 0 0 1 into 0 0 3 0 1 and
    // make it unrecognisable.
    std::vector<uint8_t> unit{0, 0, 0, 1, kSeiNal};
    AppendEscaped(payload, &unit);
    // The zero makes the length even; the byte-stream format allows zeros after a unit. One data
    // byte without escapes gives 5 + 20 = 25 bytes, padded to 26.
    if (unit.size() % 2 != 0) unit.push_back(0);
    return unit;
}

void SimpleOutput::AppendEscaped(const std::vector<uint8_t>& payload, std::vector<uint8_t>* unit) {
    int zeros = 0;
    for (const uint8_t byte : payload) {
        // Two zeros followed by a byte of 0 to 3 could be read as a start code or an escape, so a
        // 3 is put between them: 0 0 1 becomes 0 0 3 1. The count restarts after the inserted
        // byte, so 0 0 0 0 becomes 0 0 3 0 0.
        if (zeros >= 2 && byte <= kEmulationPrevention) {
            unit->push_back(kEmulationPrevention);
            zeros = 0;
        }
        unit->push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
}

std::string SimpleOutput::EncoderText(const char* text) {
    // Constructing a std::string from null is undefined, so null becomes empty text. Longer text
    // is cut to its first 15 bytes; "veryfast", with 8, passes whole.
    if (text == nullptr) return {};
    return std::string(text).substr(0, kEncoderTextMax);
}

void SimpleOutput::SentRate::reset(uint64_t nowNs) {
    // lastKbps_ is kept, so a sample taken before new bytes arrive still returns the former rate.
    lastBytes_ = 0;
    lastNs_ = nowNs;
}

double SimpleOutput::SentRate::sample(uint64_t bytes, uint64_t nowNs) {
    // A count that stands still or has fallen returns the last rate and leaves the reference point
    // alone, so the next growth is averaged over the whole gap.
    if (bytes <= lastBytes_) return lastKbps_ > 0 ? lastKbps_ : 0;
    const double seconds = static_cast<double>(nowNs - lastNs_) / 1e9;
    // 125000 bytes in 2 seconds give 125000 * 8 / 2 / 1000 = 500 kbit/s. With no time elapsed the
    // last rate stands in, which avoids a division by zero.
    const double kbps = seconds > 0 ? static_cast<double>(bytes - lastBytes_) * 8 / seconds / 1000 : lastKbps_;
    lastBytes_ = bytes;
    lastNs_ = nowNs;
    lastKbps_ = kbps;
    return kbps;
}

// ---- Life.

SimpleOutput::SimpleOutput(int flags) : flags_(flags) {
    // The kinds must be registered before obs_output_create can find one.
    PushOutputKinds::Ensure();
    const char* kind = PushOutputKinds::KindFor(flags);
    // libobs reads its own video as it makes an output: the push is what starts it.
    output_ = kind != nullptr && obs_func::GlobalCore::StartVideo()
                  ? obs_output_create(kind, kOutputName, nullptr, nullptr)
                  : nullptr;
    if (output_ == nullptr) ONAIR_LOGE(LOG_NO_OUTPUT);
    if ((flags_ & OBS_OUTPUT_VIDEO) != 0) {
        // The encoder is made without settings; update fills them in at the start of the push.
        h264_ = obs_video_encoder_create(kH264Kind, kH264Name, nullptr, nullptr);
        if (h264_ == nullptr) ONAIR_LOGE(LOG_NO_H264);
    }
    if ((flags_ & OBS_OUTPUT_AUDIO) != 0) {
        // The wanted 160 only chooses the encoder kind. The bitrate the push really uses is set in
        // update.
        const char* aacKind =
            avmanager::AudioEncoders::EncoderForBitrate(avmanager::AudioEncoders::ClosestBitrate(kWantedAacBitrate));
        if (aacKind != nullptr && aacKind_ != aacKind) {
            aac_ = obs_audio_encoder_create(aacKind, kAacName, nullptr, 0, nullptr);
            if (aac_ != nullptr) aacKind_ = aacKind;
        }
        if (aac_ == nullptr) ONAIR_LOGE(LOG_NO_AAC);
    }
    forEachSignal(signal_handler_connect);
    resetRate();
    ONAIR_LOGD(LOG_CREATED);
}

SimpleOutput::~SimpleOutput() {
    ONAIR_LOGD(LOG_RELEASED);
    // The signals are cut first, because the forced stop below would otherwise call back into an
    // object being destroyed. A push ended this way therefore reports no disconnect.
    forEachSignal(signal_handler_disconnect);
    if (output_ != nullptr && obs_output_active(output_)) obs_output_force_stop(output_);
    obs_encoder_release(h264_);
    obs_encoder_release(aac_);
    obs_output_release(output_);
}

void SimpleOutput::setConnCallback(std::weak_ptr<VKLiveConnCallBack> callback) {
    std::lock_guard<std::mutex> hold(callbackLock_);
    callback_ = std::move(callback);
}

std::shared_ptr<VKLiveConnCallBack> SimpleOutput::callback() {
    std::lock_guard<std::mutex> hold(callbackLock_);
    // The returned shared pointer keeps the callback alive while a signal handler uses it, and is
    // empty once its owner is gone. The lock is already released when the handler makes its call.
    return callback_.lock();
}

void SimpleOutput::resetRate() {
    std::lock_guard<std::mutex> hold(rateLock_);
    rate_.reset(os_gettime_ns());
}

// ---- Signals.

void SimpleOutput::forEachSignal(void (*apply)(signal_handler_t*, const char*, signal_callback_t, void*)) {
    if (output_ == nullptr) return;
    // Connecting and disconnecting walk the same table, so a signal added here is also removed in
    // the destructor. The names must match what the output emits, letter for letter.
    const SignalRow rows[] = {
        {"starting", OnQuiet},      {"stopping", OnQuiet},
        {"start", OnStart},         {"stop", OnStop},
        {"reconnect", OnReconnect}, {"reconnect_success", OnReconnectSuccess},
        {"activate", OnActivate},   {"deactivate", OnDeactivate},
        {"drop_nofity", OnDrop},    {rtmp_output::kSignalMediaSent, OnMediaSent},
    };
    signal_handler_t* handler = obs_output_get_signal_handler(output_);
    for (const SignalRow& row : rows) apply(handler, row.name, row.handler, this);
}

void SimpleOutput::OnQuiet(void* data, calldata_t* params) {
    (void)data;
    (void)calldata_ptr(params, "output");
}

void SimpleOutput::OnStart(void* data, calldata_t* params) {
    (void)params;
    // While this is set, startStreaming leaves the encoder settings and the encoders' video and
    // audio as they are.
    Self(data)->active_ = true;
}

void SimpleOutput::OnStop(void* data, calldata_t* params) {
    SimpleOutput* self = Self(data);
    const int code = static_cast<int>(calldata_int(params, kCode));
    // Both flags fall before the callback is told, so state read from inside it already shows the
    // push as ended.
    self->active_ = false;
    self->started_ = false;
    const std::shared_ptr<VKLiveConnCallBack> callback = self->callback();
    // Code 0 is a stop without an error and is not reported as a disconnect.
    if (callback != nullptr && code != 0) callback->OnDisconnected(code, ConnectFailText(code));
}

void SimpleOutput::OnReconnect(void* data, calldata_t* params) {
    (void)params;
    if (const auto callback = Self(data)->callback()) callback->OnReconnect();
}

void SimpleOutput::OnReconnectSuccess(void* data, calldata_t* params) {
    (void)params;
    SimpleOutput* self = Self(data);
    const auto callback = self->callback();
    if (callback == nullptr) return;
    callback->OnReconnectSuccess();
    self->resetRate();
}

void SimpleOutput::OnActivate(void* data, calldata_t* params) {
    (void)params;
    SimpleOutput* self = Self(data);
    const auto callback = self->callback();
    if (callback == nullptr) return;
    // The connection is reported on "activate", when data capture begins, and not on "start",
    // which only sets active_.
    callback->OnConnected();
    // The rate counts from here, since the time spent connecting after the constructor's reset
    // would pull the first sample down.
    self->resetRate();
}

void SimpleOutput::OnDeactivate(void* data, calldata_t* params) {
    (void)params;
    if (const auto callback = Self(data)->callback()) callback->OnDeactivate();
}

void SimpleOutput::OnMediaSent(void* data, calldata_t* params) {
    (void)params;
    if (const auto callback = Self(data)->callback()) callback->OnMediaSent();
}

void SimpleOutput::OnDrop(void* data, calldata_t* params) {
    if (const auto callback = Self(data)->callback()) callback->OnIsDropFrame(calldata_bool(params, kIsDrop));
}

// ---- Start and stop.

void SimpleOutput::update(obs_service_t* service) {
    // These defaults serve a start without a config. With a config all five values come from it,
    // and a missing entry does not fall back to the default here.
    int vBitrate = kDefaultVBitrate;
    int keyint = kDefaultKeyint;
    int aBitrate = avmanager::AudioEncoders::ClosestBitrate(kDefaultABitrate);
    std::string profile = kDefaultProfile;
    std::string preset = kDefaultPreset;
    if (config_ != nullptr) {
        vBitrate = static_cast<int>(config_get_uint(config_, kVideo, kVBitrate));
        aBitrate =
            avmanager::AudioEncoders::ClosestBitrate(static_cast<int>(config_get_uint(config_, kAudio, kABitrate)));
        keyint = static_cast<int>(config_get_uint(config_, kVideo, kKeyint));
        profile = EncoderText(config_get_string(config_, kVideo, kProfile));
        preset = EncoderText(config_get_string(config_, kVideo, kPreset));
    }
    obs_data_t* h264Settings = obs_data_create();
    obs_data_set_string(h264Settings, kSetProfile, profile.c_str());
    obs_data_set_string(h264Settings, kSetPreset, preset.c_str());
    obs_data_set_int(h264Settings, kSetKeyint, keyint);
    obs_data_set_string(h264Settings, kSetRateControl, kCbr);
    obs_data_set_int(h264Settings, kSetBitrate, vBitrate);
    obs_data_t* aacSettings = obs_data_create();
    obs_data_set_string(aacSettings, kSetRateControl, kCbr);
    obs_data_set_int(aacSettings, kSetBitrate, aBitrate);
    // The service comes after the push's own values and before the encoders receive them, so what
    // it changes wins.
    if (service != nullptr) obs_service_apply_encoder_settings(service, h264Settings, aacSettings);
    if ((flags_ & OBS_OUTPUT_VIDEO) != 0 && h264_ != nullptr) {
        const struct video_output_info* info = video_ != nullptr ? video_output_get_info(video_) : nullptr;
        // I420 and NV12 pictures go to the encoder as they are; other formats are converted to
        // NV12.
        if (info != nullptr && info->format != VIDEO_FORMAT_I420 && info->format != VIDEO_FORMAT_NV12) {
            obs_encoder_set_preferred_video_format(h264_, VIDEO_FORMAT_NV12);
        }
        obs_encoder_update(h264_, h264Settings);
    }
    if ((flags_ & OBS_OUTPUT_AUDIO) != 0 && aac_ != nullptr) obs_encoder_update(aac_, aacSettings);
    obs_data_release(h264Settings);
    obs_data_release(aacSettings);
}

bool SimpleOutput::startStreaming(obs_service_t* service, config_t* config) {
    // Stored first because update reads its figures from config_. Only the pointer is kept, so the
    // config must stay valid through the start.
    config_ = config;
    const bool video = (flags_ & OBS_OUTPUT_VIDEO) != 0;
    const bool audio = (flags_ & OBS_OUTPUT_AUDIO) != 0;
    if (!active_) {
        update(service);
        if (video && h264_ != nullptr) obs_encoder_set_video(h264_, video_);
        if (audio && aac_ != nullptr) obs_encoder_set_audio(aac_, audio_);
    }
    const unsigned scaleCx = config_ != nullptr ? static_cast<unsigned>(config_get_uint(config_, kVideo, kScaleCX)) : 0;
    const unsigned scaleCy = config_ != nullptr ? static_cast<unsigned>(config_get_uint(config_, kVideo, kScaleCY)) : 0;
    ONAIR_LOGI(LOG_SCALE, scaleCx, scaleCy);
    if (output_ == nullptr) return false;
    if (video) obs_output_set_video_encoder(output_, h264_);
    if (audio) obs_output_set_audio_encoder(output_, aac_, 0);
    // Both figures are needed: 640 by 0 sets no scaling. This has to happen before the output
    // starts, because libobs refuses a new size for a running encoder.
    if (video && h264_ != nullptr && scaleCx > 0 && scaleCy > 0) obs_encoder_set_scaled_size(h264_, scaleCx, scaleCy);
    obs_output_set_service(output_, service);

    const bool reconnect = config_ != nullptr && config_get_bool(config_, kOutput, kReconnect);
    const int retryDelay = config_ != nullptr ? static_cast<int>(config_get_int(config_, kOutput, kRetryDelay)) : 0;
    const int maxRetries = config_ != nullptr ? static_cast<int>(config_get_int(config_, kOutput, kMaxRetries)) : 0;
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, kBindIp, kBindDefault);
    obs_output_update(output_, settings);
    obs_data_release(settings);
    obs_output_set_delay(output_, 0, 0);
    // libobs does not reconnect with zero retries, so Reconnect set to false overrides MaxRetries:
    // 20 retries with a delay of 10 are passed on as 0 and 10.
    obs_output_set_reconnect_settings(output_, reconnect ? maxRetries : 0, retryDelay);
    // Set first: the output may report its stop before obs_output_start returns.
    started_ = true;
    if (obs_output_start(output_)) return true;
    // A refused start cannot count on a stop signal to clear the flag, so it is cleared here.
    started_ = false;
    return false;
}

void SimpleOutput::stopStreaming(bool force) {
    if (output_ == nullptr) return;
    if (force) {
        // A forced stop does not wait for data that a stream delay still holds.
        obs_output_force_stop(output_);
    } else {
        obs_output_stop(output_);
    }
}

bool SimpleOutput::streamingActive() const { return output_ != nullptr && obs_output_active(output_); }

void SimpleOutput::setSourceType(int kindIndex) {
    if (output_ != nullptr) obs_output_set_source_type(output_, kindIndex);
}

void SimpleOutput::disableReconnect() {
    // With zero retries a lost connection ends the output, and its stop signal then reports the
    // disconnect.
    if (output_ != nullptr) obs_output_set_reconnect_settings(output_, 0, 0);
}

void SimpleOutput::setRecord(bool record) {
    if (output_ == nullptr) return;
    obs_data_t* settings = obs_data_create();
    obs_data_set_bool(settings, kIsRecord, record);
    // obs_output_update merges the new settings into the present ones, so the bind address set at
    // the start remains.
    obs_output_update(output_, settings);
    obs_data_release(settings);
}

// ---- Figures.

int SimpleOutput::audioEncodeMs() {
    // Zero stands for a push without audio as well as for an encoder that could not be made.
    return (flags_ & OBS_OUTPUT_AUDIO) != 0 && aac_ != nullptr ? obs_get_encoder_decode_ms(aac_) : 0;
}

int SimpleOutput::videoEncodeMs() {
    return (flags_ & OBS_OUTPUT_VIDEO) != 0 && h264_ != nullptr ? obs_get_encoder_decode_ms(h264_) : 0;
}

uint64_t SimpleOutput::videoSentCount() { return output_ != nullptr ? obs_output_get_video_sent_counts(output_) : 0; }

int SimpleOutput::videoSentFps() { return output_ != nullptr ? obs_output_get_video_sent_fps(output_) : 0; }

double SimpleOutput::bitrate() {
    if (output_ == nullptr) return 0;
    const uint64_t bytes = obs_output_get_total_bytes(output_);
    // Each sample that finds new bytes moves the reference point, so the rate covers the time
    // since the last such call, whoever made it, and not a fixed window.
    std::lock_guard<std::mutex> hold(rateLock_);
    return rate_.sample(bytes, os_gettime_ns());
}

double SimpleOutput::droppedPercent() {
    if (output_ == nullptr) return 0;
    const int total = obs_output_get_total_frames(output_);
    // Before the first frame the share is 0, which also avoids dividing by zero.
    if (total <= 0) return 0;
    // 30 dropped of 1200 give 2.5. The cast comes before the division, which in integers would
    // give 0.
    return static_cast<double>(obs_output_get_frames_dropped(output_)) / total * 100.0;
}

void SimpleOutput::sendUserData(const uint8_t* identifier, const uint8_t* data, size_t length) {
    // A push without a video encoder has no picture to carry the data, so the call does nothing.
    // Empty data is accepted, and the unit then holds the identifier alone.
    if (output_ == nullptr || identifier == nullptr || h264_ == nullptr) return;
    void* outputData = PushOutputKinds::Data(output_);
    if (outputData == nullptr) return;
    // A unit of its own, stamped apart from the pictures, would break the stream: it rides in the next picture.
    std::vector<uint8_t> unit = SeiUnit(identifier, data, length);
    // The size is logged before the move hands the vector's contents to the output.
    ONAIR_LOGI(LOG_SEI_QUEUED, static_cast<int>(unit.size()));
    rtmp_output::QueueVideoUnit(outputData, std::move(unit));
}

}  // namespace livemanager
