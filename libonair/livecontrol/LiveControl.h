// The door into the media library's local capture and push engine: devices, frame callbacks, media files, RTMP pushes
// and their figures. The SDK object reaches the engine only through GetLiveControl.
//
// Two encodings stand side by side: a device kind (1 microphone, 2 speaker, 4 camera, 8 screen, 16 window, 32 media
// file) and a push type (bits: 1 camera, 2 microphone, 4 speaker, 8 screen, 16 window, 32 media file). Each
// operation says which one it takes. Integer results are 0 for success and -1 for failure unless stated.
//
// Threads: every operation may be called from any thread. Frame callbacks run on the engine's capture threads,
// device-change notices on its device-watch thread and push connection events on its message thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libVkLiveSdk/AV_PARMS.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace NS_VelkanliveSdk {

class LiveControl {
public:
    // A device appeared or went: (device id in the form prefix, ":" and the escaped id; AVDeviceType; state; user
    // data).
    using DeviceChangeFn = void (*)(const char* deviceId, int type, int state, void* userData);
    // A push's connection events: 0 once connected, a negative code on failure (-2 connect failed, -3 stream invalid,
    // -5 disconnected, others) with a text (may be null). Called on the engine's message thread.
    using ConnectionFn = std::function<void(int code, const char* text)>;

    /*  0 */ virtual bool Init(const AV_PARMS* params) = 0;
    /*  1 */ virtual void UnInit() = 0;
    /*  2 */ virtual int openWindow(WindowHandle window, int fps, int style) = 0;
    /*  3 */ virtual int closeWindow() = 0;
    /*  4 */ virtual int openCamera(const char* deviceId) = 0;
    /*  5 */ virtual int closeCamera() = 0;
    /*  6 */ virtual int openMic(const char* deviceId) = 0;
    /*  7 */ virtual int closeMic() = 0;
    /*  8 */ virtual int openSpeaker(const char* deviceId) = 0;
    /*  9 */ virtual int closeSpeaker() = 0;
    /* 10 */ virtual int openScreen(const char* deviceId, int left, int top, int right, int bottom) = 0;
    /* 11 */ virtual int closeScreen() = 0;
    // kind: a device kind; fills `list` with the kind's devices.
    /* 12 */ virtual int getDeviceList(int kind, std::vector<DeviceInfo>& list) = 0;
    /* 13 */ virtual int getDeviceInfo(const char* deviceId, DeviceInfo& info) = 0;
    /* 14 */ virtual bool setMicVolume(int volume) = 0;
    /* 15 */ virtual int getMicVolume() = 0;
    /* 16 */ virtual bool muteMic(bool mute) = 0;
    /* 17 */ virtual bool loopbackMic(bool loop) = 0;
    // Marks the push's outputs encrypted or not; called just before startPush.
    /* 18 */ virtual void setEncrypt(int pushType, bool encrypt) = 0;
    // `loop` is not read.
    /* 19 */ virtual int openMediaFile(const char* path, bool loop, MediaFileStatusCallback status, void* userData) = 0;
    /* 20 */ virtual int closeMediaFile() = 0;
    /* 21 */ virtual bool seekMediaFile(int position) = 0;
    /* 22 */ virtual bool pauseMediaFile() = 0;
    /* 23 */ virtual bool resumeMediaFile() = 0;
    /* 24 */ virtual bool setMediaFileVolume(float volume) = 0;
    /* 25 */ virtual float getMediaFileVolume() = 0;
    /* 26 */ virtual int64_t getMediaFileDuration() = 0;
    /* 27 */ virtual int64_t getMediaFilePosition() = 0;
    /* 28 */ virtual int getMediaFileBitrate() = 0;
    // Plays a decoded remote audio block through the engine's audio output.
    /* 29 */ virtual void renderAudio(const RawAudioBlock* block) = 0;
    // 30-33 (push-type bits): a record of the calling thread's own, which its next call for the same device kind
    // rewrites; null when there is none.
    /* 30 */ virtual const LocalVideoInfo* getLocalVideoInfo(int pushType) = 0;
    /* 31 */ virtual const LocalAudioInfo* getLocalAudioInfo(int pushType) = 0;
    /* 32 */ virtual const LocalVideoInfo* getVideoInfo(int pushType) = 0;
    /* 33 */ virtual const LocalAudioInfo* getAudioInfo(int pushType) = 0;
    /* 34 */ virtual int setVideoCallback(const char* deviceId, VideoFrameCallback fn, void* userData) = 0;
    /* 35 */ virtual int setVideoPretreatmentCallback(const char* deviceId, VideoFrameCallback fn, void* userData) = 0;
    /* 36 */ virtual int setAudioCallback(const char* deviceId, AudioFrameCallback fn, void* userData) = 0;
    // Non-zero means refused.
    /* 37 */ virtual int setPlayStatusCallback(const char* deviceId, MediaFileStatusCallback fn, void* userData) = 0;
    /* 38 */ virtual void setDeviceChangeCallback(DeviceChangeFn fn, void* userData) = 0;
    // Starts the RTMP push of the open devices of that push type to `url`; 0 when started. `onEvent` is called
    // later, once per connection event.
    /* 39 */ virtual int startPush(int pushType, const char* url, ConnectionFn onEvent) = 0;
    // 0 when a push of that type existed and was stopped, -1 when none. `text` is not read.
    /* 40 */ virtual int stopPush(int pushType, const char* text) = 0;
    // Kilobits per second; 0 without a push of that type (negative or very large while nothing is measured).
    /* 41 */ virtual double getPushBitrate(int pushType) = 0;
    /* 42 */ virtual double getDroppedFramesPercent(int pushType) = 0;
    /* 43 */ virtual void setVideoParam(int width, int height, int fps, int pushType) = 0;
    /* 44 */ virtual void setVideoEncParam(int width, int height, int fps, int videoBitrate, int pushType) = 0;
    // The definition mode; answers the engine's result.
    /* 45 */ virtual int setConfigValue(int value) = 0;
    /* 46 */ virtual void updateConfig(const AV_PARMS* params) = 0;
    // Sends data inside the video of the camera push (push type 3), when there is one; `name` is the 16-byte
    // identifier (binary, zero bytes included).
    /* 47 */ virtual void sendUserData(const char* name, const char* payload, int value) = 0;
    // The last encode time in milliseconds of the push's video or audio encoder; -1 without such a push or before
    // its first encode.
    /* 48 */ virtual int getVideoEncodeMs(int pushType) = 0;
    /* 49 */ virtual int getAudioEncodeMs(int pushType) = 0;

protected:
    LiveControl() = default;
    ~LiveControl() = default;
};

// The process-wide engine; a new shared pointer on every call. The local engine (LocalLiveControl) until another is
// installed; null once SetLiveControl removed it: callers treat null as a refusal.
std::shared_ptr<LiveControl> GetLiveControl();
// Installs the engine (null removes it); tests install their doubles with it.
void SetLiveControl(std::shared_ptr<LiveControl> engine);
// The local capture and push engine, the same object for the life of the process.
std::shared_ptr<LiveControl> LocalLiveControl();

}  // namespace NS_VelkanliveSdk
