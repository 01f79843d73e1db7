// The record head of the muxer program's input stream: 32 bytes, little-endian, followed by `size` payload bytes.
// Shared by the muxer output (writer) and the muxer program (reader).
//
// Threads: plain data.
#pragma once

#include <cstdint>

namespace ffmpeg_mux {

enum MuxPacketType : uint32_t { kMuxVideo = 0, kMuxAudio = 1 };

struct MuxPacketInfo {
    int64_t pts = 0;
    int64_t dts = 0;
    uint32_t size = 0;
    uint32_t index = 0;
    uint32_t type = kMuxVideo;
    uint8_t keyframe = 0;
    uint8_t padding[3] = {};
};
static_assert(sizeof(MuxPacketInfo) == 32, "the record head is 32 bytes");

// Exit codes of the muxer program (a parent sees them as 255 and 254).
constexpr int kMuxExitError = -1;
constexpr int kMuxExitUnsupported = -2;

}  // namespace ffmpeg_mux
