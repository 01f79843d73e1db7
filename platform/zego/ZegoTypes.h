// The Zego LiveRoom SDK's plain records and constants as the stand-in offers them: channels, device entries and
// states, stream entries and updates, publish information and quality, relay states, render and side-information
// constants.
//
// Threads: plain values. Records handed to a callback are valid during the call only.
#pragma once

#include <cstdint>

namespace ZEGO {
namespace AV {

// Publish channels.
enum PublishChannel : int {
    kPublishChannelMain = 0,
    kPublishChannelAux = 1,
};
constexpr int kPublishChannels = 2;

// Audio device types.
enum AudioDeviceType : int {
    kAudioDeviceInput = 0,
    kAudioDeviceOutput = 1,
};

// Device states of the device-state callbacks.
enum DeviceState : int {
    kDeviceAdded = 0,
    kDeviceRemoved = 1,
};

constexpr int kDeviceTextLength = 512;

// One device of a device list or of a device-state callback.
struct DeviceInfo {
    char deviceId[kDeviceTextLength] = {};
    char deviceName[kDeviceTextLength] = {};
};

// Pixel formats of captured, filtered, rendered and decoded frames.
enum PixelFormat : int {
    kPixelFormatUnknown = 0,
    kPixelFormatI420 = 1,
    kPixelFormatBGRA = 4,
};

// The stream id under which the render callback hands the main channel's local preview.
constexpr char kZegoVideoDataMainPublishingStream[] = "zego::main-publishing-stream";

// The external render type that hands I420 planes to the render callback; with any other type nothing is rendered.
constexpr int kVideoRenderTypeExternalI420 = 5;

// The message type every side-information message starts with (4 bytes, network order).
constexpr uint32_t kMediaSideInfoType = 1004;

// Stream updates of OnStreamUpdated.
enum StreamUpdateType : int {
    kStreamAdded = 2001,
    kStreamDeleted = 2002,
};

// One stream of a room.
struct ZegoStreamInfo {
    char userId[64] = {};
    char userName[256] = {};
    char streamId[512] = {};
    char extraInfo[1024] = {};
};

// Where a published stream can be played from.
struct ZegoPublishingStreamInfo {
    int channel = 0;
    char url[512] = {};
};

// A published stream's figures, reported every 3000 ms while it is published.
struct ZegoPublishQuality {
    double videoFps = 0;   // video frames per second sent
    double videoKbps = 0;  // video kbit/s
    double audioFps = 0;
    double audioKbps = 0;
    int rtt = 0;          // ms
    int pktLostRate = 0;  // percent of packets lost
    int width = 0;
    int height = 0;
    int quality = 0;  // 0 excellent .. 3 bad
};

// A relay target's state (OnRelayCDNStateUpdate).
enum RelayState : int {
    kRelayStopped = 0,
    kRelayRunning = 1,
    kRelayRetrying = 2,
};

struct ZegoStreamRelayCDNInfo {
    char url[512] = {};
    int state = kRelayStopped;
    int detail = 0;  // why the state changed: 0 none
};

}  // namespace AV
}  // namespace ZEGO
