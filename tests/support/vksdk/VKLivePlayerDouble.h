// The scripted stand-in for the SDK's media-file player: records every call, answers open as scripted (by default it
// finds nothing in files), "plays" any non-empty location into the given window, and lets tests raise status
// notices as the player's own thread would.
//
// Threads: any thread; RaiseStatus calls the status callback on the calling thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "libVkLiveSdk/IVKLivePlayer.h"

namespace NS_VelkanliveSdk {

class VKLivePlayerDouble : public IVKLivePlayer {
public:
    ~VKLivePlayerDouble() override = default;

    bool open(const char* fileName, MediaVideoInfo* videoInfo, MediaAudioInfo* audioInfo) override;
    bool play(const char* location, void* window) override;
    void stop() override;
    bool seek(int64_t seconds) override;
    bool pause() override;
    bool resume() override;
    bool setVolume(int volume) override;
    int getVolume() override;
    int64_t getPosition() override { return 0; }
    int64_t getDuration() override { return 0; }
    MediaVideoInfo* getVideoInfo() override { return &videoInfo_; }
    MediaAudioInfo* getAudioInfo() override { return &audioInfo_; }
    void setStatusCallback(MediaPlayerStatusCallback fn, void* userData) override;
    void setVideoFrameCallback(VideoFrameCallback fn, void* userData) override;

    // Test controls.
    // What open answers and fills in: true with the two records, or false (the records cleared).
    struct OpenAnswer {
        bool found = false;
        MediaVideoInfo video;
        MediaAudioInfo audio;
    };
    void ScriptOpen(OpenAnswer answer);
    // Called with the file name of every open, outside the double's lock.
    void SetOpenObserver(std::function<void(const std::string&)> observer);
    // Calls so far, as "name(args)" lines.
    std::vector<std::string> Calls() const;
    bool Playing() const;
    std::string Location() const;
    void* Window() const;
    // Calls the status callback (when set) with the code, as the player's thread would.
    void RaiseStatus(int code, const char* text = "");

private:
    void Record(std::string call);

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    bool playing_ = false;
    std::string location_;
    void* window_ = nullptr;
    int volume_ = 50;
    OpenAnswer openAnswer_;
    std::function<void(const std::string&)> openObserver_;
    MediaVideoInfo videoInfo_;
    MediaAudioInfo audioInfo_;
    MediaPlayerStatusCallback statusFn_ = nullptr;
    void* statusUserData_ = nullptr;
    VideoFrameCallback frameFn_ = nullptr;
    void* frameUserData_ = nullptr;
};

}  // namespace NS_VelkanliveSdk
