// Test helper for the media-vendor layer: a merge callback that records every entry raised, with the thread it
// was raised on.
//
// Threads: entries may be raised from any thread; the readers are safe from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "liveMerge/proxy/IMergeCallback.h"

namespace onair_test {

class RecordingMergeCallback : public VKLiveMerge::IMergeCallback {
public:
    struct Event {
        std::string name;
        std::string id;  // the id, stream id or file name argument; empty for entries without one
        int code = 0;
        // onStartPublish's info, onRecvCustem's bytes, onDeviceChange's kind, the statistics as "a,b,..;name:x,y,..".
        std::string text;
        std::thread::id thread;
    };

    std::vector<Event> Events() const;
    std::vector<Event> EventsOf(const std::string& name) const;
    void Clear();
    // Waits (real time, at most timeoutMs) until at least `count` entries were raised.
    bool WaitForEvents(size_t count, int timeoutMs = 10'000) const;

    void onInit(int code) override;
    void onUnInit(int code) override;
    void onLoginCb(int code) override;
    void onLogoutCb(int code) override;
    void onEnterRoom(int code) override;
    void onExitRoom(int code) override;
    void onOpenCamera(const char* deviceId, int code) override;
    void onCloseCamera(const char* deviceId, int code) override;
    void onOpenMic(const char* deviceId, int code) override;
    void onCloseMic(const char* deviceId, int code) override;
    void onOpenSpeaker(const char* deviceId, int code) override;
    void onCloseSpeaker(const char* deviceId, int code) override;
    void onOpenScreen(const char* deviceId, int code) override;
    void onCloseScreen(const char* deviceId, int code) override;
    void onOpenWindow(const char* deviceId, int code) override;
    void onCloseWindow(const char* deviceId, int code) override;
    void onDeviceChange(const char* deviceId, int kind, int state) override;
    void onOpenMediaFile(const char* fileName, int code) override;
    void onCloseMediaFile(const char* fileName, int code) override;
    void onPauseMediaFile(const char* fileName, int code) override;
    void onResumeMediaFile(const char* fileName, int code) override;
    void onPlayMediaErr(const char* fileName, int code) override;
    void onOpenBGMusic(const char* fileName, int code) override;
    void onCloseBGMusic(const char* fileName, int code) override;
    void onPauseBGMusic(const char* fileName, int code) override;
    void onResumeBGMusic(const char* fileName, int code) override;
    void onStartPublish(const char* streamId, const char* info, int code) override;
    void onStopPublish(const char* streamId, int code) override;
    void onPlayState(const char* streamId, int code) override;
    void onRecvCustem(const char* streamId, const uint8_t* data, int length) override;
    void onLocalStat(int first, const VKLiveMerge::MergeStreamQuality* records, int count) override;
    void onStreamStat(const VKLiveMerge::MergeStreamStat* stat) override;
    void onDisconnect() override;

private:
    void Add(const std::string& name, const char* id, int code, std::string text = {});

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
};

}  // namespace onair_test
