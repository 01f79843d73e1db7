// The SDK's stand-alone media player: probes a file and plays a location through the player library, mapping its
// statuses and frames for the client.
//
// Threads: any thread. One lock guards the library object, the callbacks and the two information records; the
// client's callbacks are copied under it and called outside it, on the library's thread. After stop returns no
// client callback runs.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "libVkLiveSdk/IVKLivePlayer.h"
#include "player/PlayerTypes.h"

namespace playersdk {
class PlayerSDK;
}

namespace NS_VelkanliveSdk {

class VKLivePlayer : public IVKLivePlayer {
public:
    VKLivePlayer() = default;
    VKLivePlayer(const VKLivePlayer&) = delete;
    VKLivePlayer& operator=(const VKLivePlayer&) = delete;

    bool open(const char* fileName, MediaVideoInfo* videoInfo, MediaAudioInfo* audioInfo) override;
    bool play(const char* location, void* window) override;
    void stop() override;
    bool seek(int64_t seconds) override;
    bool pause() override;
    bool resume() override;
    bool setVolume(int volume) override;
    int getVolume() override;
    int64_t getPosition() override;
    int64_t getDuration() override;
    MediaVideoInfo* getVideoInfo() override;
    MediaAudioInfo* getAudioInfo() override;
    void setStatusCallback(MediaPlayerStatusCallback fn, void* userData) override;
    void setVideoFrameCallback(VideoFrameCallback fn, void* userData) override;
    // Stops playback and releases the library object.
    ~VKLivePlayer() override;

    // The library's status and frame functions; `context` is the player.
    static int onStatus(playersdk::StatusCode code, void* context);
    static void onFrame(bool isVideo, const void* frame, void* context);

private:
    std::atomic<int32_t> position_{0};
    int32_t status_ = 0;
    void* statusUserData_ = nullptr;
    MediaPlayerStatusCallback statusCallback_ = nullptr;
    void* frameUserData_ = nullptr;
    VideoFrameCallback frameCallback_ = nullptr;
    MediaVideoInfo videoInfo_;
    MediaAudioInfo audioInfo_;
    std::mutex lock_;
    std::shared_ptr<playersdk::PlayerSDK> player_;
};

}  // namespace NS_VelkanliveSdk
