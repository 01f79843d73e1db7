// One encoded sound frame as the stand-ins of the closed SDKs carry it between processes: 20 ms of mono sound at
// 48 kHz in one Opus packet, its number in its source's sequence and the time its first sample was captured (clock
// layer, milliseconds). A payload form carries it inside a message of another kind (a voice meeting's room message).
//
// Threads: plain values and functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sound {

inline constexpr int kRate = 48000;
inline constexpr int kFrameMs = 20;
inline constexpr int kFrameSamples = kRate * kFrameMs / 1000;
// The largest Opus packet of one frame.
inline constexpr size_t kMaxPacketBytes = 1275;

struct Packet {
    uint32_t seq = 0;
    uint64_t captureMs = 0;
    std::string opus;
};

// The payload form: a 4-byte mark, the number and the time (little-endian), then the Opus bytes.
std::string EncodePayload(const Packet& packet);
// None for a payload of another form, or one whose Opus bytes are empty or too long.
std::optional<Packet> DecodePayload(const std::string& payload);

}  // namespace sound
