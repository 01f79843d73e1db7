// Test helper of the Zego stand-in: one receiver of every callback interface that records each callback as a line
// of text with the thread it ran on, and the frames it was handed (render and media-player video, repacked tight;
// of rendered frames also the number of each in turn, read from a numbered camera's frame code).
//
// Threads: callbacks from any thread; readers and waits from the test's thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zego/AVCallbacks.h"
#include "zego/ExternalRender.h"
#include "zego/I420Frame.h"
#include "zego/LiveRoomCallbacks.h"
#include "zego/MediaPlayer.h"
#include "zego/MediaSideInfo.h"

namespace zego_test {

class ZegoEventLog : public ZEGO::LIVEROOM::IRoomCallback,
                     public ZEGO::LIVEROOM::ILivePublisherCallback,
                     public ZEGO::LIVEROOM::ILivePlayerCallback,
                     public ZEGO::AV::IZegoLiveEventCallback,
                     public ZEGO::AV::IZegoDeviceStateCallback,
                     public ZEGO::EXTERNAL_RENDER::IZegoVideoRenderCallback,
                     public ZEGO::MEDIASIDEINFO::IZegoMediaSideCallback,
                     public ZEGO::MEDIAPLAYER::IZegoMediaPlayerEventCallback,
                     public ZEGO::MEDIAPLAYER::IZegoMediaPlayerVideoDataCallback {
public:
    struct Rendered {
        size_t count = 0;
        std::shared_ptr<const zego::I420Frame> last;
        int strides[4] = {};
        std::set<std::thread::id> threads;
        std::vector<int64_t> numbers;  // each rendered frame's number in the frame code (-1: no code)
    };

    // Registers this log with every SDK callback setter (media player 0 included when created).
    void RegisterAll();
    // Unregisters everything RegisterAll registered.
    void UnregisterAll();

    std::vector<std::string> Lines() const;
    // Lines that start with `prefix`.
    std::vector<std::string> LinesOf(const std::string& prefix) const;
    // The threads the callbacks (render and video data included) ran on.
    std::set<std::thread::id> Threads() const;
    Rendered RenderedOf(const std::string& streamId) const;
    size_t VideoDataCount() const;
    std::shared_ptr<const zego::I420Frame> LastVideoData() const;
    // Waits (real time) until `done` holds; checked under the log's lock.
    bool WaitUntil(const std::function<bool()>& done, int realTimeoutMs = 10'000) const;
    // Waits until a line starting with `prefix` was recorded (count of them at least `count`).
    bool WaitForLine(const std::string& prefix, size_t count = 1, int realTimeoutMs = 10'000) const;
    // Waits until `count` frames of the stream were rendered.
    bool WaitForRender(const std::string& streamId, size_t count, int realTimeoutMs = 10'000) const;
    void Clear();

    // IRoomCallback
    void OnInitSDK(int errorCode) override;
    void OnLoginRoom(int errorCode, const char* roomId, const ZEGO::AV::ZegoStreamInfo* streams,
                     unsigned int count) override;
    void OnLogoutRoom(int errorCode, const char* roomId) override;
    void OnKickOut(int reason, const char* roomId) override;
    void OnDisconnect(int errorCode, const char* roomId) override;
    void OnReconnect(int errorCode, const char* roomId) override;
    void OnTempBroken(int errorCode, const char* roomId) override;
    void OnStreamUpdated(ZEGO::AV::StreamUpdateType type, const ZEGO::AV::ZegoStreamInfo* streams, unsigned int count,
                         const char* roomId) override;
    // ILivePublisherCallback
    void OnPublishStateUpdate(int stateCode, const char* streamId,
                              const ZEGO::AV::ZegoPublishingStreamInfo& info) override;
    void OnPublishQualityUpdate(const char* streamId, const ZEGO::AV::ZegoPublishQuality& quality) override;
    void OnRelayCDNStateUpdate(const char* streamId, const ZEGO::AV::ZegoStreamRelayCDNInfo* states,
                               unsigned int count) override;
    // ILivePlayerCallback
    void OnPlayStateUpdate(int stateCode, const char* streamId) override;
    // IZegoLiveEventCallback
    void OnAVKitEvent(int event) override;
    // IZegoDeviceStateCallback
    void OnAudioDeviceStateChanged(ZEGO::AV::AudioDeviceType type, ZEGO::AV::DeviceInfo* device,
                                   ZEGO::AV::DeviceState state) override;
    void OnVideoDeviceStateChanged(ZEGO::AV::DeviceInfo* device, ZEGO::AV::DeviceState state) override;
    void OnDeviceError(const char* deviceName, int errorCode) override;
    // IZegoVideoRenderCallback
    void OnVideoRenderCallback(unsigned char** planes, int* lengths, const char* streamId, int width, int height,
                               int* strides, ZEGO::AV::PixelFormat format) override;
    // IZegoMediaSideCallback
    void OnRecvMediaSideInfo(const char* streamId, const unsigned char* data, int length) override;
    // IZegoMediaPlayerEventCallback
    void OnPlayStart(int index) override;
    void OnPlayError(int errorCode, int index) override;
    void OnPlayEnd(int index) override;
    void OnSeekComplete(int errorCode, long positionMs, int index) override;
    void OnPlayPause(int index) override;
    void OnPlayResume(int index) override;
    void OnPlayStop(int index) override;
    void OnLoadComplete(int index) override;
    // IZegoMediaPlayerVideoDataCallback
    void OnPlayVideoData(const char** planes, int* lengths,
                         const ZEGO::MEDIAPLAYER::ZegoMediaPlayerVideoDataFormat& format, int index) override;

private:
    void Add(std::string line);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::set<std::thread::id> threads_;
    std::map<std::string, Rendered> rendered_;
    size_t videoData_ = 0;
    std::shared_ptr<const zego::I420Frame> lastVideoData_;
};

}  // namespace zego_test
