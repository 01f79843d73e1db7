// The plain records that cross the media-vendor layer: what the room engine fills for a vendor adapter (init, room,
// relay, encoder settings), the device-list entry, the video frame handed to the frame callbacks and the statistics
// the vendor reports.
//
// Threads: plain values; whoever holds one owns it. A frame's data belongs to the caller of the frame callback and
// is valid only during the call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace VKLiveMerge {

// Device kinds: one bit each; a set of kinds is their OR.
enum MergeDeviceKind : int {
    kMergeMic = 1,
    kMergeSpeaker = 2,
    kMergeCamera = 4,
    kMergeScreen = 8,
    kMergeWindow = 16,
    kMergeMediaFile = 32,
};

// The vendor types a merge type selects.
enum MergeType : int {
    kMergeNone = 0,  // no vendor: the core-library road
    kMergeZego = 2,
};

// A vendor operation's completion: code 0 success, with a text.
using MergeCompletion = std::function<void(int code, std::string text)>;

// One vendor start, filled by the room engine.
struct MergeInitRecord {
    int mergeType = 0;  // the vendor type (2 for Zego)
    int env = 0;        // the business client's environment number
    std::string userId;
    std::string userName;
    std::string appId;   // the vendor application id, decimal
    std::string appKey;  // the vendor signing key: "0x.." items separated by ","; a secret
};

// A vendor room to enter.
struct MergeRoomRecord {
    std::string appId;   // the merge configuration's first text
    std::string roomId;  // the vendor room id
    std::string userId;  // the own user id in the vendor room
    std::string appKey;  // the merge configuration's second text
    std::string extra1;
    std::string extra2;
    int extraValue = 0;  // not used by the engine or the vendor layer
};

// A relay target of a published stream.
struct MergeStreamRecord {
    std::string relayConfig1;  // the merge configuration's third text
    std::string relayConfig2;  // the merge configuration's fourth text
    std::string url;           // where the stream is relayed
    std::string streamId;      // the vendor stream id
};

// One device-list entry.
struct MergeDeviceItem {
    int reserved = 0;
    int kind = 0;  // a MergeDeviceKind bit
    std::string deviceId;
    std::string deviceName;
    intptr_t extra = 0;   // the window handle for windows; pointer-sized
    int screenValue = 0;  // for screens, the screen-capture library's number of the screen; else 0
};

// Encoder settings of a camera or a stream: nine 32-bit values.
struct MergeEncParam {
    int32_t type = 0;
    int32_t height = 0;
    int32_t width = 0;
    int32_t fps = 0;
    int32_t bitrate = 0;  // kbit/s as the engine fills it; the vendor layer hands it back in bit/s
    int32_t reserved[4] = {};
};

// A video frame handed to the frame callbacks.
struct MergeVideoFrame {
    int format = 1;  // 1: planar I420, Y plane then U then V
    int size = 0;    // bytes of data
    int width = 960;
    int height = 540;
    int64_t timeStamp = 0;    // the capture time where the source gives one, else 0
    uint8_t* data = nullptr;  // a preview callback may change the pixels in place
};

// A frame callback: (device or stream id, device kind, frame, the user pointer given with the callback). Its return
// value is not used.
using MergeFrameCallback = int (*)(const char* id, int kind, MergeVideoFrame* frame, void* user);

// One published stream's figures in a statistics report.
struct MergeStreamStatEntry {
    std::string streamName;
    int32_t first = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t videoFps = 0;
    int32_t videoKbps = 0;
    int32_t audioFps = 0;
    int32_t audioKbps = 0;
};

// A vendor statistics report (IMergeCallback::onStreamStat).
struct MergeStreamStat {
    int32_t upLoss = 0;  // send loss
    int32_t valueB = 0;
    int32_t appCpu = 0;  // the process's processor load, percent
    int32_t sysCpu = 0;  // the system's processor load, percent
    int32_t rtt = 0;     // transfer latency, ms
    int32_t valueF = 0;
    int32_t valueG = 0;
    const MergeStreamStatEntry* entries = nullptr;  // valid during the call
    int count = 0;
};

// One published stream's quality (IMergeCallback::onLocalStat).
struct MergeStreamQuality {
    std::string streamName;
    int32_t quality = 0;
};

}  // namespace VKLiveMerge
