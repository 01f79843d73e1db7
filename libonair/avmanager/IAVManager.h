// The local engine's device manager as the engine facade sees it: opening and closing one device per kind, the
// microphone and media-file controls, and the routing of the SDK's frame callbacks to the raw-frame handles.
//
// Threads: every operation may be called from any thread (see AVManager).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avmanager/AVDeviceEntry.h"
#include "avmanager/IAVDevice.h"
#include "avmanager/avhandle/AudioRender.h"
#include "avmanager/avhandle/tHandle.h"
#include "common/CoreData.h"
#include "libVkLiveSdk/AV_PARMS.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace avmanager {

class IAVManager {
public:
    // A media file's play states: (state, text, user data).
    using MediaStatusFn = void (*)(int state, const char* text, void* userData);

    /*  0 */ virtual bool initConfig(const NS_VelkanliveSdk::AV_PARMS& params) = 0;
    /*  1 */ virtual void UnInit() = 0;
    /*  2 */ virtual int openWindow(intptr_t window, int fps, int style) = 0;
    /*  3 */ virtual int closeWindow() = 0;
    /*  4 */ virtual int openCamera(const std::string& deviceId) = 0;
    /*  5 */ virtual int closeCamera() = 0;
    /*  6 */ virtual int openMic(const std::string& deviceId) = 0;
    /*  7 */ virtual int closeMic() = 0;
    /*  8 */ virtual int openSpeaker(const std::string& deviceId) = 0;
    /*  9 */ virtual int closeSpeaker() = 0;
    /* 10 */ virtual int openScreen(const std::string& deviceId, int left, int top, int right, int bottom) = 0;
    /* 11 */ virtual int closeScreen() = 0;
    /* 12 */ virtual int getDeviceList(int kind, std::vector<NS_VelkanliveSdk::DeviceInfo>* list) = 0;
    /* 13 */ virtual int getDeviceInfo(const std::string& deviceId, NS_VelkanliveSdk::DeviceInfo* info) = 0;
    /* 14 */ virtual bool setMicVolume(int volume) = 0;
    /* 15 */ virtual int getMicVolume() = 0;
    /* 16 */ virtual bool muteMic(bool mute) = 0;
    /* 17 */ virtual bool loopbackMic(bool loopback) = 0;
    // With `loop` the file starts over at its end instead of finishing.
    /* 18 */ virtual int openMediaFile(const std::string& path, bool loop, MediaStatusFn status, void* userData) = 0;
    /* 19 */ virtual int closeMediaFile() = 0;
    /* 20 */ virtual bool seekMediaFile(int position) = 0;
    /* 21 */ virtual bool pauseMediaFile() = 0;
    /* 22 */ virtual bool resumeMediaFile() = 0;
    /* 23 */ virtual bool setMediaFileVolume(float volume) = 0;
    /* 24 */ virtual float getMediaFileVolume() = 0;
    /* 25 */ virtual int64_t getMediaFileDuration() = 0;
    /* 26 */ virtual int64_t getMediaFilePosition() = 0;
    /* 27 */ virtual int getMediaFileBitrate() = 0;
    /* 28 */ virtual int setVideoCallback(const std::string& deviceId, obs_func::HandleCallback fn, void* userData) = 0;
    /* 29 */ virtual int setVideoPretreatmentCallback(const std::string& deviceId, obs_func::HandleCallback fn,
                                                      void* userData) = 0;
    /* 30 */ virtual int setAudioCallback(const std::string& deviceId, obs_func::HandleCallback fn, void* userData) = 0;
    /* 31 */ virtual int setPlayStatusCallback(const std::string& deviceId, obs_func::HandleCallback fn,
                                               void* userData) = 0;
    /* 32 */ virtual void setDeviceChangeCallback(DeviceChangeCallback fn, void* userData) = 0;
    // Plays a remote block through the audio render, made first when no microphone handle exists.
    /* 33 */ virtual void renderAudio(const NS_VelkanliveSdk::AudioFrame& frame) = 0;
    // The audio render, or null.
    /* 34 */ virtual std::shared_ptr<AudioRender> getAudioRender() = 0;
    /* 35 */ virtual void resetAudioRender() = 0;
    // The open device of a kind, shared with whoever holds it (a push keeps it past its close), or null.
    /* 36 */ virtual std::shared_ptr<AVDeviceEntry> findDevice(int kind) = 0;
    /* 37 */ virtual std::shared_ptr<tHandle> getHandle(int kind) = 0;
    /* 38 */ virtual int setConfigValue(int mode) = 0;
    /* 39 */ virtual void updateConfig(const NS_VelkanliveSdk::AV_PARMS& params) = 0;

protected:
    ~IAVManager() = default;
};

}  // namespace avmanager
