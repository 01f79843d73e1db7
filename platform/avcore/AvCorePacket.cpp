// The hub payload of the core library's parties: a kind byte, fixed little-endian fields, then length-prefixed bytes.
#include "avcore/AvCorePacket.h"

namespace avcore {
namespace {

// Turns a packet into one flat text for the router and back. Encode writes the magic, the kind
// byte, the stream, a counted stream list, four values and two length-prefixed texts; Decode reads
// them in that order through Reader and gives up at the first field that does not fit. The two
// must change together, since no field carries a tag.
constexpr char kRoomSeparator[] = "#";
constexpr char kMagic[] = "AVC1";
constexpr size_t kMagicSize = 4;
constexpr size_t kLiveMessageIdSize = 16;
constexpr uint32_t kMaxStreams = 1024;

// Lowest byte first, whatever the host's byte order: 258 goes out as 02 01 00 00.
void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

void PutBytes(std::string& out, const std::string& bytes) {
    PutU32(out, static_cast<uint32_t>(bytes.size()));
    out += bytes;
}

// Reads fields from the front of a payload; any read past its end fails the whole decode.
class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    bool U32(uint32_t& value) {
        // at_ never passes the end, so this subtraction cannot wrap below zero.
        if (text_.size() - at_ < 4) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<uint32_t>(static_cast<uint8_t>(text_[at_ + i])) << (8 * i);
        }
        at_ += 4;
        return true;
    }
    bool Bytes(std::string& bytes) {
        uint32_t size = 0;
        if (!U32(size) || text_.size() - at_ < size) {
            return false;
        }
        bytes.assign(text_, at_, size);
        at_ += size;
        return true;
    }
    bool Skip(size_t n) {
        if (text_.size() - at_ < n) {
            return false;
        }
        at_ += n;
        return true;
    }
    bool AtEnd() const { return at_ == text_.size(); }

private:
    const std::string& text_;
    size_t at_ = 0;
};

bool KnownKind(char kind) {
    return kind == static_cast<char>(AvCorePacket::Kind::kVideo) ||
           kind == static_cast<char>(AvCorePacket::Kind::kAudio) ||
           kind == static_cast<char>(AvCorePacket::Kind::kLiveMessage);
}

}  // namespace

// The number is digits only, so the last separator marks where it starts: "media" and 7 give
// "media#7", and no other pair gives that name.
std::string RouterRoomOf(const std::string& servers, uint32_t roomId) {
    return servers + kRoomSeparator + std::to_string(roomId);
}

std::string AvCorePacket::Encode() const {
    std::string out(kMagic, kMagicSize);
    out.push_back(static_cast<char>(kind));
    PutU32(out, stream);
    PutU32(out, static_cast<uint32_t>(streams.size()));
    for (uint32_t s : streams) {
        PutU32(out, s);
    }
    // The four values go out whatever the kind, so they need no count.
    for (int32_t value : values) {
        PutU32(out, static_cast<uint32_t>(value));
    }
    PutBytes(out, id);
    PutBytes(out, data);
    return out;
}

std::optional<AvCorePacket> AvCorePacket::Decode(const std::string& payload) {
    // compare clamps to a shorter payload, which then differs; the size test makes sure that there
    // is a kind byte to read.
    if (payload.compare(0, kMagicSize, kMagic, kMagicSize) != 0 || payload.size() <= kMagicSize) {
        return std::nullopt;
    }
    const char kind = payload[kMagicSize];
    if (!KnownKind(kind)) {
        return std::nullopt;
    }
    AvCorePacket packet;
    packet.kind = static_cast<Kind>(kind);
    Reader reader(payload);
    uint32_t count = 0;
    // The cap is tested before the resize below, so a corrupt count cannot ask for gigabytes.
    if (!reader.Skip(kMagicSize + 1) || !reader.U32(packet.stream) || !reader.U32(count) || count > kMaxStreams) {
        return std::nullopt;
    }
    packet.streams.resize(count);
    for (uint32_t& s : packet.streams) {
        if (!reader.U32(s)) {
            return std::nullopt;
        }
    }
    for (int32_t& value : packet.values) {
        uint32_t raw = 0;
        if (!reader.U32(raw)) {
            return std::nullopt;
        }
        value = static_cast<int32_t>(raw);
    }
    // Bytes left over after the last field also mark a foreign payload.
    if (!reader.Bytes(packet.id) || !reader.Bytes(packet.data) || !reader.AtEnd()) {
        return std::nullopt;
    }
    if (packet.kind == Kind::kLiveMessage && packet.id.size() != kLiveMessageIdSize) {
        return std::nullopt;
    }
    return packet;
}

}  // namespace avcore
