// One push's RTMP service and output handler.
#include "livemanager/push/RtmpStream.h"

#include "module/rtmp-services/RtmpCommon.h"
#include "module/rtmp-services/RtmpCustom.h"
#include "util/OnairLog.h"

namespace livemanager {
namespace {

// Holds the video, audio, config and callback of one push and hands them to a SimpleOutput, which
// does the encoding and sending. The video, audio and callback setters store their value and also
// pass it to a handler that exists, so they work before and after the handler is made; source type
// and record flag reach an existing handler only. Starting splits the URL, builds a service from
// it and lets the handler begin with the stored config.
constexpr char kServiceKind[] = "rtmp_common";
constexpr char kServiceName[] = "default_service";
constexpr char kServer[] = "server";
constexpr char kKey[] = "key";
constexpr char kUseAuth[] = "use_auth";
constexpr char kUsername[] = "username";
constexpr char kPassword[] = "password";

#define LOG_START_FAILED "start stream faild."
#define LOG_RELEASED "RtmpStream::~RtmpStream"

void RegisterService(const obs_service_info& info) {
    if (obs_service_get_display_name(info.id) != nullptr) return;
    obs_register_service_s(&info, sizeof(info));
}

}  // namespace

RtmpStream::RtmpStream() {
    // Service kinds can be registered only while the core runs, so the core must be up before this
    // object is made.
    if (!obs_initialized()) return;
    RegisterService(rtmp_services::RtmpCommon::FillInfo());
    RegisterService(rtmp_services::RtmpCustom::FillInfo());
}

RtmpStream::~RtmpStream() {
    ONAIR_LOGI(LOG_RELEASED);
    // The handler goes first, because its destructor stops an output that may still be using the
    // service.
    handler_.reset();
    obs_service_release(service_);
}

bool RtmpStream::SplitUrl(const std::string& url, std::string* server, std::string* key) {
    // "a/b/c" gives the server "a/b" and the key "c". "a/b/" still succeeds, with an empty key.
    const size_t slash = url.rfind('/');
    if (slash == std::string::npos) return false;
    *server = url.substr(0, slash);
    *key = url.substr(slash + 1);
    return true;
}

void RtmpStream::resetOutput(int flags) {
    flags_ = flags;
    // Without this reset, make_unique would build the new output and encoders while the old
    // handler still ran, since the assignment destroys the old one last.
    handler_.reset();
    handler_ = std::make_unique<SimpleOutput>(flags_);
    handler_->setVideoOutput(video_);
    handler_->setAudioOutput(audio_);
    handler_->setConnCallback(callback_);
}

void RtmpStream::setVideoOutput(video_t* video) {
    video_ = video;
    if (handler_ != nullptr) handler_->setVideoOutput(video);
}

void RtmpStream::setAudioOutput(audio_t* audio) {
    audio_ = audio;
    if (handler_ != nullptr) handler_->setAudioOutput(audio);
}

void RtmpStream::setConnCallback(std::weak_ptr<VKLiveConnCallBack> callback) {
    callback_ = callback;
    if (handler_ != nullptr) handler_->setConnCallback(std::move(callback));
}

void RtmpStream::setSourceType(int kindIndex) {
    if (handler_ != nullptr) handler_->setSourceType(kindIndex);
}

bool RtmpStream::start(const std::string& url) {
    // A push that connects, sends or reconnects refuses another start (the output's own active flag is set only once
    // its data capture began, after the connection was reported).
    if (handler_ != nullptr && (handler_->running() || handler_->streamingActive())) return false;
    // Without an earlier resetOutput the push carries both video and audio, the default of flags_.
    if (handler_ == nullptr) resetOutput(flags_);
    std::string server;
    std::string key;
    if (!SplitUrl(url, &server, &key)) return false;
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, kServer, server.c_str());
    obs_data_set_string(settings, kKey, key.c_str());
    obs_data_set_bool(settings, kUseAuth, false);
    obs_data_set_string(settings, kUsername, "");
    obs_data_set_string(settings, kPassword, "");
    obs_service_t* service = obs_service_create(kServiceKind, kServiceName, settings, nullptr);
    obs_data_release(settings);
    if (!handler_->startStreaming(service, config_)) {
        obs_service_release(service);
        ONAIR_LOGE(LOG_START_FAILED);
        return false;
    }
    // The previous service is let go only after the output has been given the new one. A failed
    // start releases the new service above and leaves service_ as it was.
    obs_service_release(service_);
    service_ = service;
    return true;
}

void RtmpStream::stop() {
    // True asks for a forced stop.
    if (handler_ != nullptr) handler_->stopStreaming(true);
}

void RtmpStream::disableReconnect() {
    if (handler_ != nullptr) handler_->disableReconnect();
}

void RtmpStream::setRecord(bool record) {
    if (handler_ != nullptr) handler_->setRecord(record);
}

bool RtmpStream::streamingActive() const { return handler_ != nullptr && handler_->streamingActive(); }

bool RtmpStream::running() const { return handler_ != nullptr && handler_->running(); }

// The -1 tells a missing handler apart from 0, which the handler returns for a medium the push
// does not carry.
int RtmpStream::audioEncodeMs() { return handler_ != nullptr ? handler_->audioEncodeMs() : -1; }

int RtmpStream::videoEncodeMs() { return handler_ != nullptr ? handler_->videoEncodeMs() : -1; }

double RtmpStream::bitrate() { return handler_ != nullptr ? handler_->bitrate() : 0; }

double RtmpStream::droppedPercent() { return handler_ != nullptr ? handler_->droppedPercent() : 0; }

uint64_t RtmpStream::videoSentCount() { return handler_ != nullptr ? handler_->videoSentCount() : 0; }

int RtmpStream::videoSentFps() { return handler_ != nullptr ? handler_->videoSentFps() : 0; }

void RtmpStream::sendUserData(const uint8_t* identifier, const uint8_t* data, size_t length) {
    if (handler_ != nullptr) handler_->sendUserData(identifier, data, length);
}

}  // namespace livemanager
