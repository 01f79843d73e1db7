// One push of a set of devices: start, stop, connection events and figures.
#include "livemanager/push/Stream.h"

#include <algorithm>
#include <cstring>

#include "avmanager/Source.h"
#include "common/ObsAudioMix.h"
#include "common/ObsSource.h"
#include "util/OnairLog.h"

namespace livemanager {
namespace {

// Section and key names that StartStreaming reads from and writes to the device profile's config;
// a key set here without its section name would land in another group.
constexpr char kVideo[] = "Video";
constexpr char kOutput[] = "Output";
constexpr char kReconnect[] = "Reconnect";
constexpr char kRetryDelay[] = "RetryDelay";
constexpr char kMaxRetries[] = "MaxRetries";
constexpr char kDefaultScaleCX[] = "DefaultScaleCX";
constexpr char kDefaultScaleCY[] = "DefaultScaleCY";
constexpr char kOutputCX[] = "OutputCX";
constexpr char kOutputCY[] = "OutputCY";
constexpr char kScaleCX[] = "ScaleCX";
constexpr char kScaleCY[] = "ScaleCY";
// Written through config_set_default_*, so these three apply only where the profile has no value
// of its own: a profile that sets MaxRetries to 2 keeps 2, one without it gets 5.
constexpr bool kDefaultReconnect = true;
constexpr int kDefaultRetryDelay = 1;
constexpr int kDefaultMaxRetries = 5;
// Longest text, in bytes, that a posted record carries. The terminator goes at index 511 at the
// latest, so the record's text buffer needs at least 512 bytes.
constexpr size_t kTextMax = 511;

constexpr char kConnectSuccess[] = "connect success";
#define LOG_CREATED "Stream::Stream pushtype=%d"
#define LOG_DESTROYED "Stream::~Stream pushtype=%d"
#define LOG_START_FAILED "start stream fail."
#define LOG_START_TYPE "start streaming ... #type:%s"
#define LOG_STOP_ACTIVE "#StopStreaming  active:%d, retry:%d"
#define LOG_STOP_COUNT "#StopStreaming  device num:%d"
#define LOG_STOP_DONE "#StopStreaming  done . . ."
#define LOG_CLOSE_ACTIVE "#CloseStreaming  active:%d, retry:%d"
#define LOG_CLOSE_COUNT "#CloseStreaming  device num:%d"
#define LOG_CLOSE_DONE "#CloseStreaming  done . . ."
#define LOG_STOP_DROP "#StopStreaming - set source:%d drop frame flag:1"
#define LOG_CONNECTED "#Recv OnConnected Event. cb:%p"
#define LOG_CONNECTED_DROP "#OnConnected - set source:%d drop frame flag:0"
#define LOG_DISCONNECTED "#Recv OnDisconnected Event. cb:%p"
#define LOG_DISCONNECTED_DROP "#OnDisconnected - set source:%d drop frame flag:1"
#define LOG_RECONNECT_DROP "#OnReconnect - set source:%d drop frame flag:1"
#define LOG_RETRY "retry to connect rtmp server. times:%d"
#define LOG_RECONNECTED_DROP "#OnReconnectSuccess - set source:%d drop frame flag:0"
#define LOG_RECONNECTED "reconnect rtmp server success."
#define LOG_DROP_FLAG "#OnIsDropFrame - set source:%d drop frame flag:%d"
#define LOG_DROP_DONE "#OnIsDropFrame . . ."
#define LOG_MEDIA_SENT "the first media packet went out: the push is connected."

// Null for an entry without a source; callers must check, as setDrop does before it touches the
// drop flag.
obs_func::obs_source_t* SourceOf(const avmanager::AVDeviceEntry& device) {
    return device.source != nullptr ? device.source->obsSource() : nullptr;
}

// An entry without a source reports kSourceNone, which falls to the default case in StartStreaming
// and so adds no flag, source or profile.
int KindOf(const avmanager::AVDeviceEntry& device) {
    return device.source != nullptr ? device.source->getType() : avmanager::kSourceNone;
}

// Pre-increment, so the first stream gets 1 and 0 is never handed out as a serial. The atomic
// keeps serials distinct when streams are created on several threads.
uint64_t NextSerial() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace

Stream::Stream(int pushType) : pushType_(pushType), serial_(NextSerial()) { ONAIR_LOGI(LOG_CREATED, pushType_); }

Stream::~Stream() { ONAIR_LOGI(LOG_DESTROYED, pushType_); }

// ---- Devices and outputs.

void Stream::addSource(std::shared_ptr<avmanager::AVDeviceEntry> device) {
    if (device == nullptr) return;
    std::lock_guard<std::mutex> hold(devicesLock_);
    // Duplicates are not filtered: a device added twice is listed twice and gets its drop flag set
    // twice. removeSource takes out both entries at once.
    devices_.push_back(std::move(device));
}

void Stream::removeSource(const std::shared_ptr<avmanager::AVDeviceEntry>& device) {
    if (device == nullptr) return;
    // A running libobs output cannot lose its audio track: it goes on with the audio output, which carries silence
    // once the microphone's source is released. New starts of this stream leave the audio out.
    if (KindOf(*device) == avmanager::kSourceMicrophone && rtmp_ != nullptr) flags_ &= ~OBS_OUTPUT_AUDIO;
    std::lock_guard<std::mutex> hold(devicesLock_);
    // std::remove moves the kept devices forward in their order and leaves unspecified pointers
    // behind the new end. That is why the parameter, not an element past the end, goes into
    // retired_, where it stays until the stream is destroyed.
    const auto end = std::remove(devices_.begin(), devices_.end(), device);
    if (end != devices_.end()) retired_.push_back(device);
    devices_.erase(end, devices_.end());
}

// Empties the current list only; retired devices and output owners remain held.
void Stream::clearSources() {
    std::lock_guard<std::mutex> hold(devicesLock_);
    devices_.clear();
}

// Plain pointers without ownership: whatever owns them must be passed to holdOutputOwner. They
// have to be set before StartStreaming, which refuses a device whose output is null.
void Stream::setOutputs(audio_t* audio, video_t* video) {
    audio_ = audio;
    video_ = video;
}

void Stream::holdOutputOwner(std::shared_ptr<void> owner) {
    std::lock_guard<std::mutex> hold(devicesLock_);
    outputOwners_.push_back(std::move(owner));
}

// Returns a copy made under the lock, so callers can walk it and call libobs without holding
// devicesLock_. The copied pointers keep each device alive even if it is removed meanwhile.
std::vector<std::shared_ptr<avmanager::AVDeviceEntry>> Stream::devices() {
    std::lock_guard<std::mutex> hold(devicesLock_);
    return devices_;
}

size_t Stream::deviceCount() {
    std::lock_guard<std::mutex> hold(devicesLock_);
    return devices_.size();
}

// ---- Start and stop.

bool Stream::StartStreaming(std::string url, Completion completion) {
    // The loop only gathers flags, sources and the profile into locals; members change after it.
    // The early false returns therefore leave the stream as it was, and the completion given to
    // this call is not called on them.
    const std::vector<std::shared_ptr<avmanager::AVDeviceEntry>> list = devices();
    int flags = 0;
    config_t* config = nullptr;
    obs_func::obs_source_t* videoSource = nullptr;
    obs_func::obs_source_t* audioSource = nullptr;
    obs_func::obs_source_t* cameraSource = nullptr;
    std::string typeText;
    for (const auto& device : list) {
        obs_func::obs_source_t* source = SourceOf(*device);
        switch (KindOf(*device)) {
            case avmanager::kSourceCamera:
            case avmanager::kSourceWindow:
            case avmanager::kSourceScreen: {
                if (video_ == nullptr) return false;
                const int kind = KindOf(*device);
                // With several picture devices the last in the list decides both the source and
                // the profile. The camera is remembered separately because only its size is used
                // for the output size below.
                videoSource = source;
                if (kind == avmanager::kSourceCamera) cameraSource = source;
                config = device->profile;
                flags |= OBS_OUTPUT_VIDEO;
                typeText += kind == avmanager::kSourceCamera   ? "camera,"
                            : kind == avmanager::kSourceWindow ? "window,"
                                                               : "screen,";
                break;
            }
            case avmanager::kSourceMicrophone:
                if (audio_ == nullptr) return false;
                audioSource = source;
                flags |= OBS_OUTPUT_AUDIO;
                typeText += "mic,";
                // A microphone supplies the profile only when it is alone; beside a camera, the
                // camera's profile is used. Two microphones and nothing else leave config null, so
                // the start fails below.
                if (list.size() == 1) config = device->profile;
                break;
            case avmanager::kSourceMedia:
                // Media can push with just one of the two outputs; the flags below then name only
                // the one that exists.
                if (video_ == nullptr && audio_ == nullptr) return false;
                videoSource = source;
                audioSource = source;
                config = device->profile;
                if (video_ != nullptr) flags |= OBS_OUTPUT_VIDEO;
                if (audio_ != nullptr) flags |= OBS_OUTPUT_AUDIO;
                typeText += "media,";
                break;
            default:
                break;
        }
    }
    if (config == nullptr || flags == 0) {
        // With rtmp_ gone, isActive returns false and the figures fall back to their values for no
        // stream.
        rtmp_.reset();
        ONAIR_LOGE(LOG_START_FAILED);
        return false;
    }
    config_ = config;
    config_set_default_bool(config_, kOutput, kReconnect, kDefaultReconnect);
    config_set_default_int(config_, kOutput, kRetryDelay, kDefaultRetryDelay);
    config_set_default_int(config_, kOutput, kMaxRetries, kDefaultMaxRetries);
    if (rtmp_ == nullptr) rtmp_ = std::make_shared<RtmpStream>();
    flags_ = flags;

    // Retries, completion and succeeded_ are reset before start, so the first event of the new
    // push finds them ready. A leftover retry count would keep the success from being answered.
    retries_ = 0;
    {
        std::lock_guard<std::mutex> hold(completionLock_);
        completion_ = std::move(completion);
        succeeded_ = false;
    }
    rtmp_->setVideoOutput(video_);
    rtmp_->setAudioOutput(audio_);
    rtmp_->resetOutput(flags_);
    const obs_func::obs_source_t* typeSource = videoSource != nullptr ? videoSource : audioSource;
    // Kept as a member because setDrop passes it to the audio output later. The picture source
    // takes precedence over the audio source; 0 stands in when neither exists.
    sourceType_ = typeSource != nullptr ? typeSource->kind_index : 0;
    rtmp_->setSourceType(sourceType_);
    rtmp_->setConfig(config_);
    // A weak reference, so the output does not keep the stream alive. The stream must be owned by
    // a shared_ptr, otherwise this is empty and no connection event arrives.
    rtmp_->setConnCallback(weak_from_this());

    const uint64_t defaultCx = config_get_uint(config_, kVideo, kDefaultScaleCX);
    const uint64_t defaultCy = config_get_uint(config_, kVideo, kDefaultScaleCY);
    if (cameraSource != nullptr) {
        const uint64_t width = obs_func::obs_source_get_width(cameraSource);
        const uint64_t height = obs_func::obs_source_get_height(cameraSource);
        // Width and height are chosen as a pair. With defaults 1280x720, a 1920x1080 camera gives
        // 1280x720 and a 640x480 camera stays 640x480; a 960x960 camera also gives 1280x720, since
        // 720 < 960.
        const bool useDefaults = defaultCx < width || defaultCy < height;
        const uint64_t cx = useDefaults ? defaultCx : width;
        const uint64_t cy = useDefaults ? defaultCy : height;
        // Set as defaults, so sizes given explicitly in the profile still win.
        config_set_default_uint(config_, kVideo, kOutputCX, cx);
        config_set_default_uint(config_, kVideo, kOutputCY, cy);
        config_set_default_uint(config_, kVideo, kScaleCX, cx);
        config_set_default_uint(config_, kVideo, kScaleCY, cy);
    }
    // Cuts the trailing comma: "camera,mic," is logged as "camera,mic".
    if (!typeText.empty()) typeText.pop_back();
    ONAIR_LOGI(LOG_START_TYPE, typeText.empty() ? "NULL" : typeText.c_str());
    return rtmp_->start(url);
}

bool Stream::isActive() { return rtmp_ != nullptr && rtmp_->running(); }

void Stream::halt(bool close) {
    const int active = isActive() ? 1 : 0;
    const int retries = retries_.load();
    if (rtmp_ != nullptr && close) ONAIR_LOGI(LOG_CLOSE_ACTIVE, active, retries);
    if (rtmp_ != nullptr && !close) ONAIR_LOGI(LOG_STOP_ACTIVE, active, retries);
    {
        // Cleared before the output is stopped, so records already posted to the message thread
        // find no completion and answer nothing.
        std::lock_guard<std::mutex> hold(completionLock_);
        completion_ = nullptr;
    }
    const int count = static_cast<int>(deviceCount());
    if (close) {
        ONAIR_LOGI(LOG_CLOSE_COUNT, count);
    } else {
        ONAIR_LOGI(LOG_STOP_COUNT, count);
    }
    // Done before the null check, so the devices drop their frames even if this stream never
    // started an output.
    setDrop(DropLine::kStop, true);
    if (rtmp_ == nullptr) return;
    // Detached first: the output's reports of this stop are not connection events.
    rtmp_->setConnCallback({});
    rtmp_->disableReconnect();
    // rtmp_ is stopped but kept: the figures can still be asked for, and the next start reuses the
    // object.
    rtmp_->stop();
    if (close) {
        ONAIR_LOGI(LOG_CLOSE_DONE);
    } else {
        ONAIR_LOGI(LOG_STOP_DONE);
    }
}

void Stream::StopStreaming() { halt(false); }

void Stream::CloseStreaming() { halt(true); }

void Stream::setDrop(DropLine line, bool drop) {
    for (const auto& device : devices()) {
        obs_func::obs_source_t* source = SourceOf(*device);
        const int kind = KindOf(*device);
        switch (line) {
            case DropLine::kStop:
                ONAIR_LOGI(LOG_STOP_DROP, kind);
                break;
            case DropLine::kConnected:
                ONAIR_LOGI(LOG_CONNECTED_DROP, kind);
                break;
            case DropLine::kDisconnected:
                ONAIR_LOGI(LOG_DISCONNECTED_DROP, kind);
                break;
            case DropLine::kReconnect:
                ONAIR_LOGI(LOG_RECONNECT_DROP, kind);
                break;
            case DropLine::kReconnected:
                ONAIR_LOGI(LOG_RECONNECTED_DROP, kind);
                break;
            case DropLine::kDropFlag:
                ONAIR_LOGI(LOG_DROP_FLAG, kind, drop ? 1 : 0);
                break;
        }
        // The log line above is written even for a device without a source; only the flags are
        // skipped.
        if (source == nullptr) continue;
        source->drop_frame = drop;
        if (source->audio_output != nullptr) audio_output_set_drop_frame(source->audio_output, sourceType_, drop);
    }
}

// ---- Connection events.

void Stream::post(int32_t code, int32_t errorCode, const std::string& text, bool drop) {
    // Runs on the output's threads. The record owns a copy of everything it reports, since the
    // message thread reads it after this call has returned.
    auto record = std::make_unique<ConnMessage>();
    record->pushType = pushType_;
    record->stream = serial_;
    record->code = code;
    record->errorCode = errorCode;
    // Longer texts are cut by bytes: of 600, the first 511 are copied and the terminator goes at
    // index 511.
    const size_t length = std::min(text.size(), kTextMax);
    std::memcpy(record->text, text.data(), length);
    record->text[length] = '\0';
    record->drop = drop ? 1 : 0;
    PostConnMessage(messageThread_, std::move(record));
}

void Stream::OnConnected() { post(kConnConnected, 0, {}, false); }

void Stream::OnDisconnected(int code, const std::string& text) { post(kConnDisconnected, code, text, false); }

void Stream::OnReconnect() { post(kConnReconnecting, 0, {}, false); }

void Stream::OnReconnectSuccess() { post(kConnReconnected, 0, {}, false); }

void Stream::OnIsDropFrame(bool drop) { post(kConnDropChanged, 0, {}, drop); }

void Stream::OnMediaSent() { post(kConnMediaSent, 0, {}, false); }

void Stream::onConnMessage(win::WPARAM wParam, const ConnMessage& record) {
    (void)wParam;
    switch (record.code) {
        case kConnConnected: {
            {
                std::lock_guard<std::mutex> hold(completionLock_);
                // Logs the address of the member, not of the caller's function, so it only tells
                // whether a completion is set.
                ONAIR_LOGI(LOG_CONNECTED, completion_ ? static_cast<void*>(&completion_) : nullptr);
            }
            // The devices' frames flow from now on; success waits for the first of them to go out.
            setDrop(DropLine::kConnected, false);
            break;
        }
        case kConnMediaSent: {
            std::lock_guard<std::mutex> hold(completionLock_);
            // Answers success once per start, and not while a reconnect is pending. The completion
            // stays stored, so a later disconnect can still call it with an error. It runs with
            // completionLock_ held and must not start or stop this stream itself.
            if (retries_ == 0 && completion_ && !succeeded_) {
                succeeded_ = true;
                ONAIR_LOGI(LOG_MEDIA_SENT);
                completion_(0, kConnectSuccess);
            }
            break;
        }
        case kConnDisconnected: {
            std::unique_lock<std::mutex> hold(completionLock_);
            ONAIR_LOGI(LOG_DISCONNECTED, completion_ ? static_cast<void*>(&completion_) : nullptr);
            // The lock is released while the devices are switched. A stop may clear the completion
            // in that gap, hence the second check after locking again.
            hold.unlock();
            setDrop(DropLine::kDisconnected, true);
            hold.lock();
            if (completion_) {
                // Moved out before the call, so a further disconnect finds none and the error is
                // answered once. The explicit null is needed because a moved-from std::function
                // has an unspecified state.
                const Completion once = std::move(completion_);
                completion_ = nullptr;
                once(record.errorCode, record.text);
            }
            break;
        }
        case kConnReconnecting:
            ++retries_;
            setDrop(DropLine::kReconnect, true);
            ONAIR_LOGI(LOG_RETRY, retries_.load());
            break;
        case kConnReconnected:
            // Back to zero, so the count covers one outage: three attempts and a success, then
            // another loss, logs 1 again.
            retries_ = 0;
            setDrop(DropLine::kReconnected, false);
            ONAIR_LOGI(LOG_RECONNECTED);
            break;
        case kConnDropChanged:
            setDrop(DropLine::kDropFlag, record.drop != 0);
            ONAIR_LOGI(LOG_DROP_DONE);
            break;
        default:
            break;
    }
}

// ---- Figures.

int Stream::getVideoEncodeMs() { return rtmp_ != nullptr ? rtmp_->videoEncodeMs() : -1; }

int Stream::getAudioEncodeMs() { return rtmp_ != nullptr ? rtmp_->audioEncodeMs() : -1; }

double Stream::getBitrate() { return rtmp_ != nullptr ? rtmp_->bitrate() : 0; }

double Stream::getDroppedFramesPercent() { return rtmp_ != nullptr ? rtmp_->droppedPercent() : 0; }

uint64_t Stream::getVideoSentCount() { return rtmp_ != nullptr ? rtmp_->videoSentCount() : 0; }

int Stream::getVideoSentFps() { return rtmp_ != nullptr ? rtmp_->videoSentFps() : 0; }

void Stream::sendUserData(const uint8_t* identifier, const uint8_t* data, size_t length) {
    // User data sent before the first start is dropped silently.
    if (rtmp_ != nullptr) rtmp_->sendUserData(identifier, data, length);
}

}  // namespace livemanager
