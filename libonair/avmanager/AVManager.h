// The local engine's open capture devices, at most one per device kind, and the only place that opens and closes
// them: each open picks the device's profile, has the device made (IAVDevice) and its raw-frame handle attached
// (IAVHandle), and records it under its kind. Also routes the SDK's frame callbacks to the handles and carries the
// microphone and media-file controls to them. Device records are shared: a push that holds one keeps it past the
// close, with its source released.
//
// One AVManager exists per process (Instance); tests make their own over doubles of the device factory and the handle
// table.
//
// Threads: callers arrive on the SDK's threads through the engine facade. The lock serialises opens, closes, the
// microphone controls, the callback setters and the audio render; findDevice takes it for the lookup only. The media
// controls take no lock of this class. The media audio trampoline runs on the media handle's thread under the media
// audio lock alone; setAudioCallback takes the lock first and the media audio lock second, and no path takes them the
// other way.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "avmanager/IAVManager.h"
#include "avmanager/ProfileStore.h"
#include "avmanager/avhandle/IAVHandle.h"

namespace avmanager {

class AVManager : public IAVManager {
public:
    // Over the process's device factory and handle table.
    AVManager();
    AVManager(std::shared_ptr<IAVDevice> devices, std::shared_ptr<IAVHandle> handles);
    // Stops the open devices' handles (their threads end), then frees the table without closing the devices.
    virtual ~AVManager();
    AVManager(const AVManager&) = delete;
    AVManager& operator=(const AVManager&) = delete;

    // The process's one AVManager, made on first use.
    static std::shared_ptr<AVManager> Instance();

    bool initConfig(const NS_VelkanliveSdk::AV_PARMS& params) override;
    void UnInit() override;
    int openWindow(intptr_t window, int fps, int style) override;
    int closeWindow() override;
    int openCamera(const std::string& deviceId) override;
    int closeCamera() override;
    int openMic(const std::string& deviceId) override;
    int closeMic() override;
    int openSpeaker(const std::string& deviceId) override;
    int closeSpeaker() override;
    int openScreen(const std::string& deviceId, int left, int top, int right, int bottom) override;
    int closeScreen() override;
    int getDeviceList(int kind, std::vector<NS_VelkanliveSdk::DeviceInfo>* list) override;
    int getDeviceInfo(const std::string& deviceId, NS_VelkanliveSdk::DeviceInfo* info) override;
    bool setMicVolume(int volume) override;
    int getMicVolume() override;
    bool muteMic(bool mute) override;
    bool loopbackMic(bool loopback) override;
    int openMediaFile(const std::string& path, bool loop, MediaStatusFn status, void* userData) override;
    int closeMediaFile() override;
    bool seekMediaFile(int position) override;
    bool pauseMediaFile() override;
    bool resumeMediaFile() override;
    bool setMediaFileVolume(float volume) override;
    float getMediaFileVolume() override;
    int64_t getMediaFileDuration() override;
    int64_t getMediaFilePosition() override;
    int getMediaFileBitrate() override;
    int setVideoCallback(const std::string& deviceId, obs_func::HandleCallback fn, void* userData) override;
    int setVideoPretreatmentCallback(const std::string& deviceId, obs_func::HandleCallback fn, void* userData) override;
    int setAudioCallback(const std::string& deviceId, obs_func::HandleCallback fn, void* userData) override;
    // Play states reach the function given to openMediaFile; a registration here is refused by the media handle.
    int setPlayStatusCallback(const std::string& deviceId, obs_func::HandleCallback fn, void* userData) override;
    void setDeviceChangeCallback(DeviceChangeCallback fn, void* userData) override;
    void renderAudio(const NS_VelkanliveSdk::AudioFrame& frame) override;
    std::shared_ptr<AudioRender> getAudioRender() override;
    void resetAudioRender() override;
    std::shared_ptr<AVDeviceEntry> findDevice(int kind) override;
    std::shared_ptr<tHandle> getHandle(int kind) override;
    int setConfigValue(int mode) override;
    void updateConfig(const NS_VelkanliveSdk::AV_PARMS& params) override;

private:
    // (kind, window, id, screen area, window frame rate, capture style); under the lock.
    int openDevice(int kind, intptr_t window, const std::string& deviceId, const int area[4], int fps, int style);
    int closeDevice(int kind);
    int closeDeviceLocked(int kind);
    // The open device whose id equals `deviceId`, first in kind order; under the lock.
    std::shared_ptr<AVDeviceEntry> deviceById(const std::string& deviceId) const;
    // The microphone's audio handle when a microphone is open; warns `warning` otherwise.
    template <typename Handle>
    std::shared_ptr<Handle> micHandle(const char* warning);
    template <typename Handle>
    std::shared_ptr<Handle> mediaHandle();
    static void MediaAudio(void* record, void* extra, void* self);

    const std::shared_ptr<IAVDevice> devices_;
    const std::shared_ptr<IAVHandle> handles_;

    std::mutex mutex_;
    std::shared_ptr<AudioRender> audioRender_;
    std::map<int, std::shared_ptr<AVDeviceEntry>> table_;
    ProfileStore profiles_;

    std::mutex mediaAudioMutex_;
    obs_func::HandleCallback mediaAudio_ = nullptr;
    void* mediaAudioUserData_ = nullptr;
};

}  // namespace avmanager
