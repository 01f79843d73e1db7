// The media library's SDK interface towards the client program: the plain records that cross the boundary and the
// callback types. This header holds the stream record handed with OnStreamUpdated and the frame callback type of
// pulled streams; the SDK class and the remaining records join it with the SDK interface.
//
// Threads: plain records; whoever holds one owns it.
#pragma once

#include <cstdint>

namespace NS_VelkanliveSdk {

struct VideoFrame;

// Frames of a pulled stream (operation SetPlayVideoCallback); called on the producing library's thread.
typedef void (*PlayVideoCallback)(const char* userId, const char* streamId, VideoFrame* frame, void* userData);

// One stream of a room, handed as an array with OnStreamUpdated and copied field for field by the C API.
struct RoomStreamInfo {
    char userId[512] = {};    // owner of the stream, zero-terminated
    char streamId[512] = {};  // the stream's name, zero-terminated; the client looks streams up by it
    int32_t state = 0;        // 1, 2 or 3 from the back end's stream state; 0 for any other state
    int32_t nStreamId = 0;    // numeric stream id
    // Content bits: 1 camera video, 2 audio, 8 screen, 16 window, 32 media file, 64 mixed stream.
    int32_t streamtype = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t levels = 0;    // transcoding levels on offer, bits 1, 2 and 4 (ELiveStreamTC values)
    uint8_t hasAudio = 0;  // 1 when the stream carries audio
    int32_t di = 0;        // reserved: the back end's direction value; not read by the client
    int32_t switchLM = 0;  // join-live switch mark of a removed stream: 0 none, 1 or 2
    int32_t mainSub = 0;   // reserved: main or auxiliary stream; not read by the client
};

}  // namespace NS_VelkanliveSdk
