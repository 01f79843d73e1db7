// The SDK's stand-alone media-file player as the client holds it: probe a file, play a location into a window,
// seek, pause, volume, and status and frame callbacks. Made by the SDK's CreateMediaPlayer, given back with
// DestroyMediaPlayer, which deletes it through the virtual destructor (entry 14, after the 14 operations).
//
// Threads: any thread; the callbacks run on the player's own threads.
#pragma once

#include <cstdint>

#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace NS_VelkanliveSdk {

// What open found of the video: frame rate, pixel format (1: I420), size and bit rate.
struct MediaVideoInfo {
    int32_t reserved0 = 0;
    int32_t frameRate = 0;
    int32_t pixelFormat = 0;
    int32_t reserved1 = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitRate = 0;
};

struct MediaAudioInfo {
    int32_t sampleRate = 0;
    int32_t reserved = 0;
    int32_t channels = 0;
};

// (status code, text, user data). Codes: 0 ready, 3 read error, 4 open error, 5 initialisation error, 6 playing,
// 7 paused, 9 finished.
typedef void (*MediaPlayerStatusCallback)(int code, const char* text, void* userData);

class IVKLivePlayer {
public:
    // True when some video or audio information was found; either record may be null.
    virtual bool open(const char* fileName, MediaVideoInfo* videoInfo, MediaAudioInfo* audioInfo) = 0;
    // True when playback of `location` into the window `window` (a pointer-sized window handle) has started.
    virtual bool play(const char* location, void* window) = 0;
    // Ends playback; accepted by a stopped or idle player.
    virtual void stop() = 0;
    virtual bool seek(int64_t seconds) = 0;
    virtual bool pause() = 0;
    virtual bool resume() = 0;
    virtual bool setVolume(int volume) = 0;
    virtual int getVolume() = 0;
    // Playing position in whole seconds.
    virtual int64_t getPosition() = 0;
    virtual int64_t getDuration() = 0;
    virtual MediaVideoInfo* getVideoInfo() = 0;
    virtual MediaAudioInfo* getAudioInfo() = 0;
    virtual void setStatusCallback(MediaPlayerStatusCallback fn, void* userData) = 0;
    // The frame callback's extra points to an int32 holding the playing position in seconds.
    virtual void setVideoFrameCallback(VideoFrameCallback fn, void* userData) = 0;
    virtual ~IVKLivePlayer() = default;
};

}  // namespace NS_VelkanliveSdk
