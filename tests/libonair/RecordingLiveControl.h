// Test double of the local engine's door: records every call with its arguments, answers as the test scripts it,
// and raises what the engine raises (push connection events, device-change notices, local audio and video frames)
// on a thread of its own, in the order the test asked for them.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "livecontrol/LiveControl.h"

namespace onair_test {

class RecordingLiveControl final : public NS_VelkanliveSdk::LiveControl {
public:
    struct Call {
        std::string op;
        std::vector<std::string> args;
    };
    struct Callback {
        void* fn = nullptr;
        void* userData = nullptr;
    };
    // sendUserData's name is a message id of this many bytes, recorded as lower-case hexadecimal digits; its payload
    // is recorded up to its first zero, then the size.
    static constexpr size_t kUserDataIdBytes = 16;

    RecordingLiveControl();
    ~RecordingLiveControl();
    RecordingLiveControl(const RecordingLiveControl&) = delete;
    RecordingLiveControl& operator=(const RecordingLiveControl&) = delete;

    // ---- Test controls.
    std::vector<Call> Calls() const;
    std::vector<Call> CallsTo(const std::string& op) const;
    void ClearCalls();
    // The answer of an int or bool operation by name (default 0, true for the bool ones).
    void SetResult(const std::string& op, int result);
    void SetInitResult(bool ok);
    // The devices getDeviceList and getDeviceInfo answer with, per device kind.
    void SetDevices(int kind, std::vector<NS_VelkanliveSdk::DeviceInfo> devices);
    void SetVideoInfo(int pushType, NS_VelkanliveSdk::LocalVideoInfo info);
    void SetAudioInfo(int pushType, NS_VelkanliveSdk::LocalAudioInfo info);
    void SetPushBitrate(double kbps);
    void SetDroppedFramesPercent(double percent);
    // The encode times getVideoEncodeMs and getAudioEncodeMs answer for every push type (-1 at first).
    void SetEncodeMs(int video, int audio);
    // Runs on the caller's thread at the end of every sendUserData, no lock of this object held (null: none).
    void OnSendUserData(std::function<void()> hook);
    // After a startPush that answers 0, its connection event carries this code (0 connected); none when unset.
    void SetConnectionCode(int code);
    void ClearConnectionCode();
    // While held, a startPush that answers 0 keeps its connection event until ReleaseConnection raises it (oldest
    // first) with `code`; answers false when none is held.
    void HoldConnections(bool hold);
    bool ReleaseConnection(int code);
    size_t HeldConnections() const;
    // setDeviceChangeCallback throws.
    void ThrowOnDeviceChangeRegistration(bool enable);
    // Raised on the double's thread with what setDeviceChangeCallback registered.
    void RaiseDeviceChange(const std::string& deviceId, int type, int state);
    // Handed on the double's thread to the callback registered for the device.
    // `extra` is handed on as the engine's second argument.
    void DeliverVideoFrame(const std::string& deviceId, const NS_VelkanliveSdk::VideoFrame& frame,
                           void* extra = nullptr);
    void DeliverAudioFrame(const std::string& deviceId, const NS_VelkanliveSdk::AudioFrame& frame,
                           void* extra = nullptr);
    void DeliverPretreatmentFrame(const std::string& deviceId, const NS_VelkanliveSdk::VideoFrame& frame,
                                  void* extra = nullptr);
    // Hands (state, text) on the double's thread to the status callback of the last media file opened with 0.
    void RaiseMediaFileStatus(int state, const std::string& text);
    // Waits until everything raised so far has been delivered.
    void Flush();
    Callback DeviceChangeRegistration() const;

    // ---- LiveControl.
    bool Init(const NS_VelkanliveSdk::AV_PARMS* params) override;
    void UnInit() override;
    int openWindow(NS_VelkanliveSdk::WindowHandle window, int fps, int style) override;
    int closeWindow() override;
    int openCamera(const char* deviceId) override;
    int closeCamera() override;
    int openMic(const char* deviceId) override;
    int closeMic() override;
    int openSpeaker(const char* deviceId) override;
    int closeSpeaker() override;
    int openScreen(const char* deviceId, int left, int top, int right, int bottom) override;
    int closeScreen() override;
    int getDeviceList(int kind, std::vector<NS_VelkanliveSdk::DeviceInfo>& list) override;
    int getDeviceInfo(const char* deviceId, NS_VelkanliveSdk::DeviceInfo& info) override;
    bool setMicVolume(int volume) override;
    int getMicVolume() override;
    bool muteMic(bool mute) override;
    bool loopbackMic(bool loop) override;
    void setEncrypt(int pushType, bool encrypt) override;
    int openMediaFile(const char* path, bool loop, NS_VelkanliveSdk::MediaFileStatusCallback status,
                      void* userData) override;
    int closeMediaFile() override;
    bool seekMediaFile(int position) override;
    bool pauseMediaFile() override;
    bool resumeMediaFile() override;
    bool setMediaFileVolume(float volume) override;
    float getMediaFileVolume() override;
    int64_t getMediaFileDuration() override;
    int64_t getMediaFilePosition() override;
    int getMediaFileBitrate() override;
    // Records the block's sample rate, channels, frames, format and size.
    void renderAudio(const NS_VelkanliveSdk::RawAudioBlock* block) override;
    const NS_VelkanliveSdk::LocalVideoInfo* getLocalVideoInfo(int pushType) override;
    const NS_VelkanliveSdk::LocalAudioInfo* getLocalAudioInfo(int pushType) override;
    const NS_VelkanliveSdk::LocalVideoInfo* getVideoInfo(int pushType) override;
    const NS_VelkanliveSdk::LocalAudioInfo* getAudioInfo(int pushType) override;
    int setVideoCallback(const char* deviceId, NS_VelkanliveSdk::VideoFrameCallback fn, void* userData) override;
    int setVideoPretreatmentCallback(const char* deviceId, NS_VelkanliveSdk::VideoFrameCallback fn,
                                     void* userData) override;
    int setAudioCallback(const char* deviceId, NS_VelkanliveSdk::AudioFrameCallback fn, void* userData) override;
    int setPlayStatusCallback(const char* deviceId, NS_VelkanliveSdk::MediaFileStatusCallback fn,
                              void* userData) override;
    void setDeviceChangeCallback(DeviceChangeFn fn, void* userData) override;
    int startPush(int pushType, const char* url, ConnectionFn onEvent) override;
    int stopPush(int pushType, const char* text) override;
    double getPushBitrate(int pushType) override;
    double getDroppedFramesPercent(int pushType) override;
    int getVideoEncodeMs(int pushType) override;
    int getAudioEncodeMs(int pushType) override;
    void setVideoParam(int width, int height, int fps, int pushType) override;
    void setVideoEncParam(int width, int height, int fps, int videoBitrate, int pushType) override;
    int setConfigValue(int value) override;
    void updateConfig(const NS_VelkanliveSdk::AV_PARMS* params) override;
    void sendUserData(const char* name, const char* payload, int value) override;

private:
    void Record(const std::string& op, std::vector<std::string> args = {});
    int Result(const std::string& op, int def = 0) const;
    void Post(std::function<void()> task);
    void Loop();

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<std::string, int> results_;
    bool initResult_ = true;
    std::map<int, std::vector<NS_VelkanliveSdk::DeviceInfo>> devices_;
    std::map<int, NS_VelkanliveSdk::LocalVideoInfo> videoInfo_;
    std::map<int, NS_VelkanliveSdk::LocalAudioInfo> audioInfo_;
    double bitrate_ = 0.0;
    double dropped_ = 0.0;
    std::function<void()> sendUserDataHook_;
    int videoEncodeMs_ = -1;
    int audioEncodeMs_ = -1;
    bool hasConnectionCode_ = false;
    bool holdConnections_ = false;
    std::deque<ConnectionFn> heldConnections_;
    int connectionCode_ = 0;
    bool throwOnDeviceChange_ = false;
    Callback deviceChange_;
    Callback mediaStatus_;
    std::map<std::string, Callback> videoCallbacks_;
    std::map<std::string, Callback> audioCallbacks_;
    std::map<std::string, Callback> pretreatmentCallbacks_;

    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace onair_test
