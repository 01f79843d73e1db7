// What one party of the core library's hub sends to the others of its room, as the router's payload text: a video
// frame or a PCM block of a published stream, or a live message of the sender's published streams.
//
// Threads: plain value; whoever holds one owns it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace avcore {

// The hub router's room of a media room: the server text and the room number.
std::string RouterRoomOf(const std::string& servers, uint32_t roomId);

struct AvCorePacket {
    enum class Kind : char { kVideo = 'V', kAudio = 'A', kLiveMessage = 'M' };

    Kind kind = Kind::kVideo;
    uint32_t stream = 0;            // video, audio: the published stream
    std::vector<uint32_t> streams;  // live message: every stream the sender publishes
    // Video: width, height, frames per second, bits per second. Audio: sample rate, channels, bits per sample.
    int32_t values[4] = {};
    std::string id;    // live message: the 16-byte id
    std::string data;  // I420, PCM or the message

    std::string Encode() const;
    // Null for a text that is no packet (a broken or foreign payload).
    static std::optional<AvCorePacket> Decode(const std::string& payload);
};

}  // namespace avcore
