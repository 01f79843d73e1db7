// Test helper for the media-vendor layer: a scripted vendor adapter that records every operation with its
// arguments, holds or answers its completions and returns scripted results.
//
// Threads: every method is safe from any thread. Completions the adapter holds are called outside its lock, on the
// thread that answers them (Complete) or at once on the caller's thread (AnswerAtOnce).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "liveMerge/proxy/iVKLiveAPI.h"

namespace onair_test {

class RecordingMergeApi : public VKLiveMerge::iVKLiveAPI {
public:
    struct Call {
        std::string name;
        std::vector<std::string> args;  // texts as given ("(null)" for a null text), numbers and pointers in decimal
    };

    RecordingMergeApi() = default;
    ~RecordingMergeApi() override;

    // ---- for tests ----
    std::vector<Call> Calls() const;
    std::vector<std::string> CallNames() const;
    std::vector<Call> CallsOf(const std::string& name) const;
    void ClearCalls();
    // What the next call of that operation returns (int, bool as 0/1, 64-bit); queued; without one: 0 or false.
    void ScriptResult(const std::string& name, int64_t value);
    // The devices getDeviceList appends and getDeviceCount counts for a kind.
    void SetDevices(int kind, std::vector<VKLiveMerge::MergeDeviceItem> items);
    // Completions of init, uninit, login, logout and EnterRoom are held until Complete calls the oldest of that
    // operation (false when none waits), unless AnswerAtOnce makes that operation complete at once.
    bool Complete(const std::string& name, int code, const std::string& text);
    void AnswerAtOnce(const std::string& name, int code, const std::string& text);
    // Holds that operation's completions again (undoes AnswerAtOnce).
    void HoldAnswers(const std::string& name);
    size_t Pending(const std::string& name) const;
    // Takes the oldest held completion of that operation out (empty when none waits).
    VKLiveMerge::MergeCompletion TakePending(const std::string& name);
    VKLiveMerge::IMergeCallback* MergeCallback() const;
    // Runs `hook` on the caller's thread after each later call of that operation is recorded (outside the lock).
    void OnCall(const std::string& name, std::function<void(const Call&)> hook);
    // The frame callback and user pointer last handed to a setter ("SetPreVideoCallback", ...).
    std::pair<VKLiveMerge::MergeFrameCallback, void*> FrameCallback(const std::string& setter) const;

    // ---- iVKLiveAPI ----
    void init(const VKLiveMerge::MergeInitRecord& record, VKLiveMerge::MergeCompletion completion) override;
    void uninit(VKLiveMerge::MergeCompletion completion) override;
    void SetLogPath(const char* path) override;
    void SetLogLevel(int level) override;
    void login(VKLiveMerge::MergeCompletion completion) override;
    void logout(VKLiveMerge::MergeCompletion completion) override;
    void openCamera(const char* deviceId, void* view) override;
    void closeCamera(const char* deviceId) override;
    void openMic(const char* deviceId) override;
    void closeMic(const char* deviceId) override;
    void openSpeaker(const char* deviceId) override;
    void closeSpeaker(const char* deviceId) override;
    void openScreen(const char* deviceId, const win::RECT* region, void* view) override;
    void closeScreen(const char* deviceId) override;
    void openWindow(const char* deviceId, win::HWND window, int windowMethod, void* view) override;
    void closeWindow(const char* deviceId) override;
    bool muteMic(const char* deviceId, bool mute) override;
    void openMediaFile(const char* fileName, void* view) override;
    void closeMediaFile(const char* fileName) override;
    void pauseMediaFile(const char* fileName) override;
    void resumeMediaFile(const char* fileName) override;
    int64_t getMediaDuration(const char* fileName) override;
    int64_t getMediaPos(const char* fileName) override;
    int setMediaPos(const char* fileName, int64_t seconds) override;
    void openBGMusic(const char* fileName) override;
    void closeBGMusic(const char* fileName) override;
    void pauseBGMusic(const char* fileName) override;
    void resumeBGMusic(const char* fileName) override;
    int64_t GetBGMusicDuration(const char* fileName) override;
    int64_t GetBGMusicPos(const char* fileName) override;
    int SetBGMusicPos(const char* fileName, int64_t position) override;
    int SetBGMusicVolume(const char* fileName, int volume) override;
    bool openSystemAccompany(const char* path) override;
    bool closeSystemAccompany() override;
    bool setSystemAccompanyVolume(int volume) override;
    void SetPreVideoCallback(VKLiveMerge::MergeFrameCallback callback, void* user) override;
    void SetLocalVideoCallback(VKLiveMerge::MergeFrameCallback callback, void* user) override;
    void SetLocalAudioCallback(VKLiveMerge::MergeFrameCallback callback, void* user) override;
    void SetRemoteVideoCallback(VKLiveMerge::MergeFrameCallback callback, void* user) override;
    void SetRemoteAudioCallback(VKLiveMerge::MergeFrameCallback callback, void* user) override;
    int getDeviceCount(int kind, int* count) override;
    int getDeviceList(int kind, std::vector<VKLiveMerge::MergeDeviceItem>* list) override;
    int getDeviceVolume(const char* deviceId, int kind) override;
    int setDeviceVolume(const char* deviceId, int kind, int volume) override;
    int setCameraEncParam(VKLiveMerge::MergeEncParam* param) override;
    int setStreamEncParam(const char* streamId, VKLiveMerge::MergeEncParam* param) override;
    int reservedQuery(int value) override;
    void startPublish(std::vector<std::string> deviceIds, const char* streamId) override;
    void stopPublish(const char* streamId) override;
    int pausePublish(const char* streamId, int type) override;
    int resumePublish(const char* streamId, int type) override;
    void startPublishCDN(const VKLiveMerge::MergeStreamRecord* target) override;
    void stopPublishCDN(const char* streamId) override;
    int startPlay(const char* streamId, const char* streamInfo) override;
    void stopPlay(const char* streamInfo) override;
    int pausePlay(const char* streamId, int type) override;
    int resumePlay(const char* streamId, int type) override;
    int switchResolution() override;
    int sendCustomData(const char* data) override;
    int sendSEIMsg(const void* data, int size, int repeatCount) override;
    void reservedNotify(int value) override;
    void reservedSet(int value) override;
    void setCallback(VKLiveMerge::IMergeCallback* callback) override;
    void EnterRoom(VKLiveMerge::MergeRoomRecord room, VKLiveMerge::MergeCompletion completion) override;
    void LeaveRoom() override;

private:
    struct Answer {
        int code = 0;
        std::string text;
    };

    void Record(const std::string& name, std::vector<std::string> args);
    int64_t Result(const std::string& name);
    // Holds the completion, or calls it at once when that operation answers at once.
    void Hold(const std::string& name, VKLiveMerge::MergeCompletion completion);
    void StoreFrameCallback(const std::string& setter, VKLiveMerge::MergeFrameCallback callback, void* user);

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<std::string, std::deque<int64_t>> results_;
    std::map<int, std::vector<VKLiveMerge::MergeDeviceItem>> devices_;
    std::map<std::string, std::deque<VKLiveMerge::MergeCompletion>> pending_;
    std::map<std::string, Answer> atOnce_;
    std::map<std::string, std::pair<VKLiveMerge::MergeFrameCallback, void*>> frameCallbacks_;
    VKLiveMerge::IMergeCallback* callback_ = nullptr;
    std::map<std::string, std::function<void(const Call&)>> hooks_;
};

}  // namespace onair_test
