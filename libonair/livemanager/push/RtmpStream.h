// One push's RTMP address and its output handler: turns the push URL into an "rtmp_common" service and starts,
// stops and measures the handler (SimpleOutput.h) it owns.
//
// Threads: the engine's callers, under the facade's lock; the push stream holds it by shared pointer.
#pragma once

#include <obs.h>
#include <util/config-file.h>

#include <memory>
#include <string>

#include "livemanager/push/SimpleOutput.h"
#include "livemanager/push/VKLiveConnCallBack.h"

namespace livemanager {

class RtmpStream {
public:
    RtmpStream();
    ~RtmpStream();
    RtmpStream(const RtmpStream&) = delete;
    RtmpStream& operator=(const RtmpStream&) = delete;

    // Keeps the flags (1 video, 2 audio) and replaces the handler by a new one.
    void resetOutput(int flags);
    void setVideoOutput(video_t* video);
    void setAudioOutput(audio_t* audio);
    void setConfig(config_t* config) { config_ = config; }
    void setConnCallback(std::weak_ptr<VKLiveConnCallBack> callback);
    void setSourceType(int kindIndex);
    // False while a push runs, for a URL without "/" and when the output does not start.
    bool start(const std::string& url);
    void stop();
    void disableReconnect();
    void setRecord(bool record);

    bool streamingActive() const;
    // True from a start that the output took until its final stop (connecting, sending or reconnecting).
    bool running() const;
    int audioEncodeMs();  // -1 without a handler
    int videoEncodeMs();  // -1 without a handler
    double bitrate();
    double droppedPercent();
    uint64_t videoSentCount();
    int videoSentFps();
    void sendUserData(const uint8_t* identifier, const uint8_t* data, size_t length);

    // The handler, for tests; null before the first start or reset.
    SimpleOutput* handler() const { return handler_.get(); }

    // Splits a push URL at its last "/" into server and key; false without "/".
    static bool SplitUrl(const std::string& url, std::string* server, std::string* key);

private:
    int flags_ = OBS_OUTPUT_VIDEO | OBS_OUTPUT_AUDIO;
    config_t* config_ = nullptr;
    video_t* video_ = nullptr;
    audio_t* audio_ = nullptr;
    std::weak_ptr<VKLiveConnCallBack> callback_;
    std::unique_ptr<SimpleOutput> handler_;
    obs_service_t* service_ = nullptr;
};

}  // namespace livemanager
