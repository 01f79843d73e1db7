// The output handler of one push: an RTMP output of its own (PushOutputKinds.h), an H.264 encoder "obs_x264" and an
// AAC encoder, the profile's encoder and reconnect settings, the output's signals turned into connection callbacks,
// the figures, and user data sent inside the video as H.264 SEI units (each in the access unit of the next picture).
//
// Threads: construction, start, stop and the figures on the engine's callers (under the facade's lock); libobs sends
// the output's signals on its own threads, where the handler only sets flags and calls the connection callback.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "livemanager/push/VKLiveConnCallBack.h"
#include "livemanager/push/_BasicOutputHandler.h"

namespace livemanager {

class SimpleOutput : public _BasicOutputHandler {
public:
    // flags: 1 video, 2 audio.
    explicit SimpleOutput(int flags);
    ~SimpleOutput() override;
    SimpleOutput(const SimpleOutput&) = delete;
    SimpleOutput& operator=(const SimpleOutput&) = delete;

    void setVideoOutput(video_t* video) { video_ = video; }
    void setAudioOutput(audio_t* audio) { audio_ = audio; }
    void setConnCallback(std::weak_ptr<VKLiveConnCallBack> callback);

    bool startStreaming(obs_service_t* service, config_t* config) override;
    void stopStreaming(bool force) override;
    bool streamingActive() const override;
    // True from a start that the output took until its final stop (connecting, sending or reconnecting).
    bool running() const { return started_.load(); }
    void update(obs_service_t* service) override;
    void setSourceType(int kindIndex) override;
    int audioEncodeMs() override;
    int videoEncodeMs() override;
    double bitrate() override;
    double droppedPercent() override;
    void setRecord(bool record) override;
    uint64_t videoSentCount() override;
    int videoSentFps() override;
    void disableReconnect() override;
    void sendUserData(const uint8_t* identifier, const uint8_t* data, size_t length) override;

    obs_output_t* output() const { return output_; }
    obs_encoder_t* videoEncoder() const { return h264_; }
    obs_encoder_t* audioEncoder() const { return aac_; }

    // The SEI unit of unregistered user data: start code, NAL header 6, then payload type 5, the payload size in bytes
    // of 255 and a rest, the 16-byte identifier, the data and the stop byte 0x80, with an emulation-prevention byte
    // 0x03 after every two zero bytes that a byte of at most 3 follows; one 0x00 when the total is odd.
    static std::vector<uint8_t> SeiUnit(const uint8_t* identifier, const uint8_t* data, size_t length);
    // Appends `payload` to `unit` with emulation prevention (H.264's escaping of 00 00 0x, x <= 3).
    static void AppendEscaped(const std::vector<uint8_t>& payload, std::vector<uint8_t>* unit);
    // A profile text as the encoder gets it: at most 15 characters.
    static std::string EncoderText(const char* text);

    // Sent kilobits per second from successive byte counts: the previous positive figure (else 0) while no new bytes
    // came.
    class SentRate {
    public:
        void reset(uint64_t nowNs);
        double sample(uint64_t bytes, uint64_t nowNs);

    private:
        uint64_t lastBytes_ = 0;
        uint64_t lastNs_ = 0;
        double lastKbps_ = 0;
    };

private:
    void forEachSignal(void (*apply)(signal_handler_t*, const char*, signal_callback_t, void*));
    std::shared_ptr<VKLiveConnCallBack> callback();
    void resetRate();

    static void OnStart(void* data, calldata_t* params);
    static void OnStop(void* data, calldata_t* params);
    static void OnReconnect(void* data, calldata_t* params);
    static void OnReconnectSuccess(void* data, calldata_t* params);
    static void OnActivate(void* data, calldata_t* params);
    static void OnDeactivate(void* data, calldata_t* params);
    static void OnDrop(void* data, calldata_t* params);
    static void OnMediaSent(void* data, calldata_t* params);
    static void OnQuiet(void* data, calldata_t* params);

    const int flags_;
    obs_output_t* output_ = nullptr;
    obs_encoder_t* h264_ = nullptr;
    obs_encoder_t* aac_ = nullptr;
    std::string aacKind_;
    video_t* video_ = nullptr;
    audio_t* audio_ = nullptr;
    config_t* config_ = nullptr;
    std::atomic<bool> active_{false};
    std::atomic<bool> started_{false};

    std::mutex rateLock_;
    SentRate rate_;

    std::mutex callbackLock_;
    std::weak_ptr<VKLiveConnCallBack> callback_;
};

}  // namespace livemanager
