// The records and callback types that cross the room engine's interfaces (IVKLive, IAdaptQb, IEnterRoomSwitch and the
// four handler interfaces): fixed-layout records the caller fills, records the engine fills for its caller, and the
// completion types.
//
// Texts in fixed fields are zero-terminated; the engine cuts a longer text and always terminates it. Window and view
// handles are pointer-sized (WindowHandle), as are frame data pointers.
//
// Threads: plain values; whoever holds one owns it. A record handed to a handler call is valid during the call only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace VKLIVE {

using NS_VelkanliveSdk::WindowHandle;

// Device kinds of the room engine: one bit each; a set of kinds is their OR.
enum EngineDeviceKind : int {
    kDeviceMic = 1,
    kDeviceSpeaker = 2,
    kDeviceCamera = 4,
    kDeviceScreen = 8,
    kDeviceWindow = 16,
    kDeviceMediaFile = 32,
};

// The stream kind that the frame callbacks report for a vendor kind bit: microphone 6, camera 1, screen 2, window 4,
// media file 3, anything else 0.
inline int StreamKindOfDeviceKind(int kind) {
    switch (kind) {
        case kDeviceMic:
            return 6;
        case kDeviceCamera:
            return 1;
        case kDeviceScreen:
            return 2;
        case kDeviceWindow:
            return 4;
        case kDeviceMediaFile:
            return 3;
        default:
            return 0;
    }
}

// The argument of IVKLive::init and IAdaptQb::initEx.
struct EngineInitParam {
    char aId[256] = {};  // the application id
    char uId[256] = {};  // the user id
    const char* token = nullptr;
    int tokenLength = 0;  // bytes of token
};

// The argument of IVKLive::enterRoom.
struct RoomEnterParam {
    char roomId[128] = {};
    char userId[256] = {};
    int type = 0;  // 1 anchor, other values a viewer
    int flag = 0;
    int unused = 0;
    int needRecord = 0;
    const char* extra = nullptr;  // may be null
    int extraLength = 0;
};

// The area of a screen or window capture: a rectangle, the frame rate and a value the door sets to 0.
struct CaptureArea {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t fps = 0;
    int32_t reserved = 0;
};

// One device as IVKLive's device list and device information give it.
struct DeviceEntry {
    char id[512] = {};
    char name[512] = {};
    int32_t kind = 0;  // an EngineDeviceKind bit
};

// Side information received inside a played stream (RoomEventHandler::onSEI).
struct SeiMessage {
    const uint8_t* data = nullptr;  // the engine's copy, valid during the call
    int size = 0;
    uint16_t type = 10;
    // The played stream the message came in, as the engine's stream reports name it (idText); null when not known.
    const char* streamId = nullptr;
};

// The argument of IVKLive::sendLiveMessage.
struct LiveMessageParam {
    const void* data = nullptr;
    int size = 0;
    uint16_t repeat = 0;
};

// A video frame handed to the device handler, rebuilt from the vendor layer's frame on every frame.
struct EngineVideoFrame {
    int32_t format = 0;  // 1 I420, 2 NV12; other codes as the vendor gives them
    int32_t width = 0;
    int32_t height = 0;
    int32_t zero = 0;
    int32_t vendorWord1 = 0;  // two words of the vendor frame, passed through unchanged
    int32_t vendorWord2 = 0;
    int32_t length = 0;  // bytes of data
    uint8_t* data = nullptr;
};

// An audio frame handed to the device handler: the vendor layer's seven-word frame rearranged (its third and fourth
// words, its first, its second, its data, a zero word, its fifth and sixth words).
struct EngineAudioFrame {
    int32_t third = 0;
    int32_t fourth = 0;
    int32_t first = 0;
    int32_t second = 0;
    uint8_t* data = nullptr;
    int32_t zero = 0;
    int32_t fifth = 0;
    int32_t sixth = 0;
};

// One entry of RoomEventHandler::OnStreamUpdated, filled from a pulled stream's record; zero until filled.
struct StreamUpdateEntry {
    char userId[256] = {};  // the publishing user's id
    int32_t streamId = 0;
    char idText[256] = {};  // the stream id in decimal
    int32_t streamType = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rateFlags = 0;  // OR of 7 (high rate), 3 (medium rate), 6 (low rate)
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;  // a single-stream report's action value (0 in list reports)
};

// Figures of one published stream (IVKLive::getStreamStat and the stream-statistics callback).
struct StreamStat {
    char name[256] = {};
    int32_t first = 0;  // the vendor's first stream value
    int32_t qos = 0;    // the vendor's quality value
    int32_t videoKbps = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t videoFps = 0;
    int32_t audioKbps = 0;
    int32_t audioFps = 0;
};

// Figures of the machine and the process (IVKLive::getSysStatus and the local-statistics callback).
struct SysStatus {
    int32_t sendLoss = 0;
    int32_t vendorB = 0;
    int32_t systemCpu = 0;
    int32_t usedMemoryMb = 0;
    int32_t cpuPercent = 0;
    int32_t workingSetMb = 0;
    int32_t rtt = 0;
    int32_t vendorF = 0;
    int32_t vendorG = 0;
};

// What IVKLive::startPlay passes to the CDN player; defaults stand for a null pointer.
struct PlayOptions {
    int32_t tier = 0;  // the play-address key to prefer
    int32_t extra1 = 1;
    int32_t extra2 = 3;
};

// Completion of a recording request: (code, text).
using RecordCompletion = std::function<void(int code, const std::string& text)>;

// The argument of IVKLive::startRecord and endRecord.
struct RecordRequest {
    std::string roomId;
    std::string streamIds;  // ids joined by ";"
    RecordCompletion completion;
};

// One recording task as IVKLive::getRecordInfos copies it.
using RecordEntry = liveapi::RecordInfo;

// Completion of a publish or a stop: (stream id, code, text). Called at most once per request; may be empty.
using PublishCompletion = std::function<void(const char* streamId, int code, const char* text)>;

// The statistics callbacks: the figures of every published stream, and the local figures.
using StreamStatCallback = void (*)(const StreamStat* stats, int count);
using LocalStatCallback = void (*)(SysStatus status);

}  // namespace VKLIVE
