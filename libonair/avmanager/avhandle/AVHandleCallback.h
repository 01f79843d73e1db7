// The records the raw-frame handles deliver and take: a callback registration, the video frame and audio block handed
// to the SDK's callbacks, and the video and audio information a handle reports.
//
// Threads: plain records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/CoreData.h"

namespace avmanager {

// Callback types of a registration.
enum HandleCallbackType : int {
    kCallbackAudio = 1,
    kCallbackVideoFrame = 2,
    kCallbackVideoPretreatment = 3,
};

// A registration for AVHandle::addDeviceCallback: (device kind, callback type, function, user data). The function is
// called with (record, a second argument, user data); the second argument is null except for media-file deliveries,
// where it points to the media position in whole seconds (int32).
struct AVHandleCallback {
    int deviceKind = 0;
    int type = 0;
    obs_func::HandleCallback callback = nullptr;
    void* userData = nullptr;
};

// Frame formats of a RawVideoFrame.
enum RawVideoFormat : int32_t {
    kRawI420 = 1,   // three planes, 4:2:0, tightly packed
    kRawArgb = 9,   // 32-bit pixels, B, G, R, A in memory (the player's format 3 for media files)
    kRawBgra = 10,  // the player's 32-bit format 4
};

// Source kinds of a frame.
enum RawFrameKind : int32_t {
    kFrameOther = 0,
    kFrameCamera = 1,
    kFrameScreen = 2,
    kFrameMedia = 3,
    kFrameWindow = 4,
};

struct RawVideoFrame {
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t kind = 0;
    int32_t size = 0;  // bytes of data
    uint8_t* data = nullptr;
};

struct RawAudioBlock {
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t frames = 0;
    int32_t format = 0;       // libobs audio format numbering: 2 16-bit, 3 32-bit integer, interleaved
    int32_t sourceKinds = 0;  // 1 a microphone took part, 2 a speaker, 4 a media file
    int32_t size = 0;
    uint8_t* data = nullptr;
    int32_t reserved[4] = {};
};

// What a video handle reports (getVideoInfo), as a copy.
struct HandleVideoInfo {
    uint32_t format = 0;  // engine frame-format code of the output
    uint32_t fpsNum = 0;
    uint32_t fpsDen = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitrate = 0;  // kbit/s
};

// What an audio handle reports (getAudioInfo), as a copy.
struct HandleAudioInfo {
    uint32_t sampleRate = 0;
    uint32_t format = 0;
    uint32_t speakers = 0;
};

}  // namespace avmanager
