// The core library's plain records and result codes: external-capture parameters, the frames its render callback
// hands out, and the layer's own negative result codes.
//
// Threads: plain values; whoever holds one owns it.
#pragma once

#include <cstdint>

namespace VKL::AVCORE {

// Result codes: 0 is success, every failure is negative.
constexpr int kOk = 0;
constexpr int kErrNotInitialised = -1;      // the call needs Init first
constexpr int kErrInvalidArgument = -2;     // a null or empty text, a bad size, a null pointer where one is needed
constexpr int kErrAlreadyInitialised = -3;  // Init twice without UnInit
constexpr int kErrNotLoggedIn = -4;         // the call needs a room login first
constexpr int kErrUnknownDevice = -5;       // the hash text names no external capture that is on (or lacks parameters)
constexpr int kErrUnknownStream = -6;       // no publish or play of that stream by this client
constexpr int kErrStreamBusy = -7;          // the stream is already published or played by this client
constexpr int kErrBadFrame = -8;            // the data does not match the capture's parameters

// Room login modes and roles (LoginRoom).
constexpr int kLoginModeMeeting = 1;
constexpr int kLoginModeOther = 2;

// The device kind that SetDeviceVolume and GetDeviceVolume take for a played stream.
constexpr int kDevicePlayStream = 4;

// Video of an external capture: the size of the I420 frames it sends, their rate and the bit rate.
struct ExternalVideoParam {
    int32_t width = 0;
    int32_t height = 0;
    int32_t fps = 0;
    int32_t bitrate = 0;  // bits per second
};

// Audio of an external capture: the PCM it sends.
struct ExternalAudioParam {
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t bits = 0;  // per sample
};

// A decoded video frame of a played stream (IRenderCallback::onVideoData).
struct RenderVideoFrame {
    int32_t format = 0;  // 1: I420
    int32_t width = 0;
    int32_t height = 0;
    int32_t size = 0;  // bytes
    const uint8_t* data = nullptr;
};

// Decoded audio of a played stream (IRenderCallback::onRenderAudio): interleaved PCM at the publisher's format.
struct RenderAudioFrame {
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t size = 0;  // bytes
    const uint8_t* data = nullptr;
};

constexpr int32_t kFrameFormatI420 = 1;

}  // namespace VKL::AVCORE
