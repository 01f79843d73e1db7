// The payload form of a sound frame.
#include "sound/SoundPacket.h"

#include <cstring>

namespace sound {
namespace {

constexpr char kMark[] = "vks1";
constexpr size_t kMarkBytes = 4;
constexpr size_t kHeadBytes = kMarkBytes + 4 + 8;

// Lowest byte first, whatever the machine's byte order: 0x0102 in 4 bytes goes out as 02 01 00 00.
void PutLittle(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t GetLittle(const std::string& in, size_t at, int bytes) {
    uint64_t value = 0;
    // The step through unsigned char prevents sign extension: where char is signed, a byte of 0xFF
    // would otherwise set all the higher bits too.
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return value;
}

}  // namespace

std::string EncodePayload(const Packet& packet) {
    std::string out(kMark, kMarkBytes);
    PutLittle(out, packet.seq, 4);
    PutLittle(out, packet.captureMs, 8);
    out += packet.opus;
    return out;
}

std::optional<Packet> DecodePayload(const std::string& payload) {
    // Sizes from 17 (the 16-byte head and one Opus byte) to 1291 pass. The size test comes first,
    // so the fixed-offset reads below stay inside the payload.
    if (payload.size() <= kHeadBytes || payload.size() > kHeadBytes + kMaxPacketBytes ||
        payload.compare(0, kMarkBytes, kMark) != 0) {
        return std::nullopt;
    }
    Packet packet;
    packet.seq = static_cast<uint32_t>(GetLittle(payload, kMarkBytes, 4));
    packet.captureMs = GetLittle(payload, kMarkBytes + 4, 8);
    packet.opus = payload.substr(kHeadBytes);
    return packet;
}

}  // namespace sound
