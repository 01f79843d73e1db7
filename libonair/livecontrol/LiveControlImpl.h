// The local engine behind LiveControl: starts and stops the global core, forwards device and media-file operations to
// the device manager, keeps the push streams keyed by push type, chooses which open devices feed a push and delivers
// the pushes' connection events on a message thread of its own.
//
// Threads: every operation from any thread. The lock serialises the push operations (start, stop, figures, video
// information, user data) and UnInit's stopping of every push; device operations take the device manager's lock
// instead. The message thread holds the lock only for its stream lookup and its stop of a disconnected push, never
// while a stream handles a message; a record of a push that a newer push of its type replaced is dropped. UnInit ends
// the message thread before it takes the lock and holds no lock while it waits. A push is "active" from its start to
// its final stop, connecting included: a second start of its type meanwhile is refused.
#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "avmanager/IAVManager.h"
#include "livecontrol/LiveControl.h"
#include "livemanager/ILiveManager.h"
#include "win/Clock.h"

namespace NS_VelkanliveSdk {

class LiveControlImpl : public LiveControl {
public:
    // How long UnInit waits for the message thread to end.
    static constexpr uint64_t kMessageThreadWaitMs = 10000;

    // Over the process's device manager and stream table.
    LiveControlImpl();
    LiveControlImpl(std::shared_ptr<avmanager::IAVManager> devices, std::shared_ptr<livemanager::ILiveManager> streams);
    // Joins a message thread that UnInit left behind.
    virtual ~LiveControlImpl();
    LiveControlImpl(const LiveControlImpl&) = delete;
    LiveControlImpl& operator=(const LiveControlImpl&) = delete;

    bool Init(const AV_PARMS* params) override;
    void UnInit() override;
    int openWindow(WindowHandle window, int fps, int style) override;
    int closeWindow() override;
    int openCamera(const char* deviceId) override;
    int closeCamera() override;
    int openMic(const char* deviceId) override;
    int closeMic() override;
    int openSpeaker(const char* deviceId) override;
    int closeSpeaker() override;
    int openScreen(const char* deviceId, int left, int top, int right, int bottom) override;
    int closeScreen() override;
    int getDeviceList(int kind, std::vector<DeviceInfo>& list) override;
    int getDeviceInfo(const char* deviceId, DeviceInfo& info) override;
    bool setMicVolume(int volume) override;
    int getMicVolume() override;
    bool muteMic(bool mute) override;
    bool loopbackMic(bool loop) override;
    void setEncrypt(int pushType, bool encrypt) override;
    int openMediaFile(const char* path, bool loop, MediaFileStatusCallback status, void* userData) override;
    int closeMediaFile() override;
    bool seekMediaFile(int position) override;
    bool pauseMediaFile() override;
    bool resumeMediaFile() override;
    bool setMediaFileVolume(float volume) override;
    float getMediaFileVolume() override;
    int64_t getMediaFileDuration() override;
    int64_t getMediaFilePosition() override;
    int getMediaFileBitrate() override;
    void renderAudio(const RawAudioBlock* block) override;
    const LocalVideoInfo* getLocalVideoInfo(int pushType) override;
    const LocalAudioInfo* getLocalAudioInfo(int pushType) override;
    const LocalVideoInfo* getVideoInfo(int pushType) override;
    const LocalAudioInfo* getAudioInfo(int pushType) override;
    int setVideoCallback(const char* deviceId, VideoFrameCallback fn, void* userData) override;
    int setVideoPretreatmentCallback(const char* deviceId, VideoFrameCallback fn, void* userData) override;
    int setAudioCallback(const char* deviceId, AudioFrameCallback fn, void* userData) override;
    int setPlayStatusCallback(const char* deviceId, MediaFileStatusCallback fn, void* userData) override;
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
    void updateConfig(const AV_PARMS* params) override;
    void sendUserData(const char* name, const char* payload, int value) override;

    // The message thread's id, 0 when none runs.
    uint32_t messageThreadId();

protected:
    // Installs the engine's modules and starts the global core, and stops it; tests replace them.
    virtual bool startCore();
    virtual void stopCore();
    // Handles one connection message on the message thread; tests replace it to make a thread that does not answer.
    virtual void onMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

private:
    // What the message thread shares with the facade; it outlives a thread UnInit stopped waiting for.
    struct ThreadState {
        std::mutex mutex;
        win::TimedCondition changed;
        uint32_t id = 0;
        bool started = false;
        bool ended = false;
    };

    // An SDK frame callback with its user data. The handles call one function type; the entry they are given calls
    // the SDK's function through its own type. Kept until the facade goes: a frame thread may still be in a
    // replaced one.
    struct Registration {
        void (*fn)() = nullptr;
        void* userData = nullptr;
    };
    template <typename Fn, typename Record>
    static void FrameEntry(void* record, void* extra, void* registration);
    // The entry and its user data for `fn` (null stays null).
    template <typename Fn, typename Record>
    std::pair<obs_func::HandleCallback, void*> frameEntryFor(Fn fn, void* userData);

    void messageLoop(std::shared_ptr<ThreadState> state);
    // Stops, empties and removes the push of that type (under the lock).
    void stopStream(int pushType, const std::shared_ptr<livemanager::Stream>& stream);
    void writeVideoDefaults(int width, int height, int fps, int bitrate, int pushType);

    const std::shared_ptr<avmanager::IAVManager> devices_;
    const std::shared_ptr<livemanager::ILiveManager> streams_;

    std::mutex mutex_;

    std::mutex threadMutex_;  // the fields below
    std::shared_ptr<ThreadState> threadState_;
    std::thread thread_;
    std::vector<std::thread> lingering_;  // message threads UnInit stopped waiting for

    std::mutex registrationsMutex_;
    std::list<Registration> registrations_;
};

}  // namespace NS_VelkanliveSdk
