// One push: its devices (held by shared ownership, so a device closed during the push stays valid until the push lets
// go), the libobs outputs their handles feed (held too: a push outlives the devices it started with), the RTMP stream
// (RtmpStream.h) and the completion. Connection events come from the output's threads as posted records
// (ConnMessage.h) and are handled on the engine's message thread, where they switch the devices' frame dropping and
// answer the completion: with success once the first media packet went out, or with the error. A stop answers
// nothing and posts nothing more.
//
// Threads: the facade's callers start, stop, fill and measure the stream under the facade's lock; the message thread
// runs onConnMessage; the posting overrides run on libobs's output threads. The device list has a lock of its own,
// and so has the completion.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "livemanager/push/IStream.h"
#include "livemanager/push/RtmpStream.h"
#include "livemanager/push/VKLiveConnCallBack.h"

namespace livemanager {

class Stream : public IStream, public VKLiveConnCallBack, public std::enable_shared_from_this<Stream> {
public:
    explicit Stream(int pushType);
    ~Stream() override;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void addSource(std::shared_ptr<avmanager::AVDeviceEntry> device) override;
    void removeSource(const std::shared_ptr<avmanager::AVDeviceEntry>& device) override;
    void clearSources() override;
    void setOutputs(audio_t* audio, video_t* video) override;
    // Keeps what owns the outputs (the devices' raw-frame handles, a held output) alive as long as the stream.
    void holdOutputOwner(std::shared_ptr<void> owner);
    // This stream's serial, unique in the process: its posted records carry it.
    uint64_t serial() const { return serial_; }
    void setMessageThread(uint32_t threadId) override { messageThread_ = threadId; }
    void onConnMessage(win::WPARAM wParam, const ConnMessage& record) override;
    bool StartStreaming(std::string url, Completion completion) override;
    bool isActive() override;
    void StopStreaming() override;
    void CloseStreaming() override;
    int getVideoEncodeMs() override;
    int getAudioEncodeMs() override;
    double getBitrate() override;
    double getDroppedFramesPercent() override;
    uint64_t getVideoSentCount() override;
    int getVideoSentFps() override;
    void sendUserData(const uint8_t* identifier, const uint8_t* data, size_t length) override;

    // VKLiveConnCallBack: each posts a record to the message thread.
    void OnConnected() override;
    void OnDisconnected(int code, const std::string& text) override;
    void OnReconnect() override;
    void OnReconnectSuccess() override;
    void OnIsDropFrame(bool drop) override;
    void OnMediaSent() override;

    int pushType() const { return pushType_; }
    int retryCount() const { return retries_; }
    size_t deviceCount();
    // The RTMP stream, for tests; null before the first start.
    RtmpStream* rtmp() const { return rtmp_.get(); }

private:
    void post(int32_t code, int32_t errorCode, const std::string& text, bool drop);
    // Which event a drop change logs its per-device line for.
    enum class DropLine { kStop, kConnected, kDisconnected, kReconnect, kReconnected, kDropFlag };
    // Sets every device's drop flag and its audio output's drop, with one log line per device.
    void setDrop(DropLine line, bool drop);
    // StopStreaming (close false) and CloseStreaming (close true).
    void halt(bool close);
    std::vector<std::shared_ptr<avmanager::AVDeviceEntry>> devices();

    const int pushType_;
    const uint64_t serial_;
    std::atomic<int> retries_{0};
    audio_t* audio_ = nullptr;
    video_t* video_ = nullptr;
    int sourceType_ = 0;
    std::atomic<uint32_t> messageThread_{0};
    config_t* config_ = nullptr;

    std::mutex devicesLock_;
    std::vector<std::shared_ptr<avmanager::AVDeviceEntry>> devices_;
    std::vector<std::shared_ptr<avmanager::AVDeviceEntry>> retired_;  // removed while the output may still read them
    std::vector<std::shared_ptr<void>> outputOwners_;

    std::shared_ptr<RtmpStream> rtmp_;
    int flags_ = 0;

    std::mutex completionLock_;
    Completion completion_;
    bool succeeded_ = false;  // success is answered once per start
};

}  // namespace livemanager
