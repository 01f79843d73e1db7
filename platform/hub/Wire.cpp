// The hub server's frames: encoding, whole writes and checked reads.
#include "hub/Wire.h"

#include <json/writer.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

#include "base/JsonRead.h"

namespace hub::wire {
namespace {

// Turns a layer, a kind, a JSON header and raw bytes into a length-prefixed frame and back. A
// sender calls EncodeHead and then WriteFrame with raw bytes of exactly the size it gave, because
// the length word already counts them. FrameReader::Next reads the fields in wire order and checks
// each announced size before it reads what the size covers. The limits of MaxFrameSizeOf apply on
// both sides. After kBroken the stream may stand in the middle of a frame, so reading cannot
// resume on that connection.
constexpr size_t kLengthSize = 4;
// The most a read grows a frame's buffer by before the bytes are there.
constexpr size_t kReadPiece = 256 << 10;

// Shifting puts the lowest byte first whatever the host's byte order: 300 (0x12C) goes out as 2C
// 01 00 00.
void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

uint32_t GetU32(const char* in) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // The step through uint8_t keeps a byte of 0x80 or more from being sign-extended over the
        // higher bits where char is signed.
        value |= static_cast<uint32_t>(static_cast<uint8_t>(in[i])) << (8 * i);
    }
    return value;
}

std::string CompactJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    // An empty indentation makes jsoncpp write no line breaks or padding; emitUTF8 keeps non-ASCII
    // text as it is instead of as longer escapes, which count against the header limit.
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// The header object; false with `error` saying why the text is none.
bool ParseObject(const char* begin, const char* end, Json::Value& out, std::string& error) {
    if (!base::ReadJson(std::string_view(begin, static_cast<size_t>(end - begin)), &out, &error,
                        {.failIfExtra = true, .rejectDupKeys = true})) {
        return false;
    }
    if (!out.isObject()) {
        error = "not an object";
        return false;
    }
    return true;
}

// Checks a byte from the wire before it is used as a Kind. The switch has no default, so a
// compiler that warns about unhandled enumerators points here when a Kind is added.
bool KnownKind(uint8_t kind) {
    switch (static_cast<Kind>(kind)) {
        case Kind::kHello:
        case Kind::kSignIn:
        case Kind::kSignOut:
        case Kind::kStateOf:
        case Kind::kDetach:
        case Kind::kJoin:
        case Kind::kLeave:
        case Kind::kSendToRoom:
        case Kind::kSendToParty:
        case Kind::kBroadcast:
        case Kind::kCreateRoom:
        case Kind::kRequireRooms:
        case Kind::kMembers:
        case Kind::kServiceCall:
        case Kind::kReply:
        case Kind::kMessage:
        case Kind::kRoomEvent:
        case Kind::kKicked:
        case Kind::kServicePush:
            return true;
    }
    return false;
}

}  // namespace

size_t MaxFrameSizeOf(Kind kind) {
    switch (kind) {
        case Kind::kSendToRoom:
        case Kind::kSendToParty:
        case Kind::kBroadcast:
        case Kind::kServiceCall:
        case Kind::kMessage:
        case Kind::kServicePush:
            return kMaxFrameSize;
        case Kind::kReply:
            return kMaxReplyFrameSize;
        // A kind not named above gets the small control limit, so a new kind that carries raw
        // bytes has to join the first group or its larger frames are refused on both sides.
        default:
            return kMaxControlFrameSize;
    }
}

bool ValidLayer(const std::string& layer) {
    // The upper bound also makes the size fit the single length byte in front of the name.
    if (layer.empty() || layer.size() > kMaxLayerSize) {
        return false;
    }
    for (char c : layer) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string EncodeHead(const std::string& layer, Kind kind, const Json::Value& header, size_t bytesSize) {
    const std::string json = CompactJson(header);
    if (!ValidLayer(layer) || json.size() > kMaxHeaderSize) {
        return {};
    }
    // Counts everything after the length word. Layer "im" with a 20-byte header and 100 raw bytes
    // gives 1 + 2 + 1 + 4 + 20 + 100 = 128.
    const size_t length = 1 + layer.size() + 1 + kLengthSize + json.size() + bytesSize;
    if (length > MaxFrameSizeOf(kind)) {
        return {};
    }
    std::string head;
    // The head holds all but the raw bytes, and the length word comes on top: for the 128 above, 4
    // + 128 - 100 = 32 bytes.
    head.reserve(kLengthSize + length - bytesSize);
    PutU32(head, static_cast<uint32_t>(length));
    head.push_back(static_cast<char>(layer.size()));
    head += layer;
    head.push_back(static_cast<char>(kind));
    PutU32(head, static_cast<uint32_t>(json.size()));
    head += json;
    return head;
}

bool WriteFrame(int fd, const std::string& head, const std::string& bytes) {
    // iovec has no const form; sendmsg just reads through these pointers, so casting const away
    // leads to no write.
    iovec parts[2] = {{const_cast<char*>(head.data()), head.size()}, {const_cast<char*>(bytes.data()), bytes.size()}};
    iovec* at = parts;
    int count = bytes.empty() ? 1 : 2;
    while (count > 0) {
        msghdr message{};
        message.msg_iov = at;
        message.msg_iovlen = static_cast<size_t>(count);
        // No SIGPIPE when the other side has gone: the failure is this write's result.
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // Steps past what the kernel took. With a 32-byte head and 100 raw bytes, a send of 50
        // finishes the head and leaves the second part starting at its byte 18 with 82 to go.
        size_t left = static_cast<size_t>(sent);
        while (count > 0 && left >= at->iov_len) {
            left -= at->iov_len;
            ++at;
            --count;
        }
        if (count > 0) {
            at->iov_base = static_cast<char*>(at->iov_base) + left;
            at->iov_len -= left;
        }
    }
    return true;
}

// Loops because a stream socket may hand over fewer bytes than asked for. closedCleanly is written
// on failure alone, and is true when the stream ended before the first byte of this read.
bool FrameReader::ReadExact(char* to, size_t size, bool* closedCleanly) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd_, to + done, size - done);
        if (got > 0) {
            done += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        *closedCleanly = got == 0 && done == 0;
        return false;
    }
    return true;
}

// A part of 600 KiB is read as 256, 256 and 88 KiB, so a stream that stops early costs at most one
// piece more than it delivered. Size 0 succeeds without touching the socket.
bool FrameReader::ReadGrowing(std::string& to, size_t size) {
    bool closedCleanly = false;
    while (size > 0) {
        const size_t piece = std::min(size, kReadPiece);
        const size_t at = to.size();
        to.resize(at + piece);
        if (!ReadExact(to.data() + at, piece, &closedCleanly)) {
            return false;
        }
        size -= piece;
    }
    return true;
}

FrameReader::Status FrameReader::Next(Frame& frame, std::string* error) {
    auto broken = [&](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        return Status::kBroken;
    };
    constexpr char kLost[] = "connection lost inside a frame";
    char lengthBytes[kLengthSize];
    bool closedCleanly = false;
    if (!ReadExact(lengthBytes, kLengthSize, &closedCleanly)) {
        // The one place where an end of stream is a normal close, as nothing of a frame has been
        // read yet. An end after two of the four length bytes is already a broken frame.
        return closedCleanly ? Status::kClosed : broken(kLost);
    }
    const uint32_t length = GetU32(lengthBytes);
    // The kind is not known yet, so the largest limit applies first. The lower bound is 6: the
    // layer's length byte, the kind and the header's length word.
    if (length > kMaxFrameSize || length < 1 + 1 + kLengthSize) {
        return broken("frame length out of range");
    }
    // The layer's name and the kind, then the kind's own limit.
    uint8_t layerSize = 0;
    if (!ReadExact(reinterpret_cast<char*>(&layerSize), 1, &closedCleanly)) {
        return broken(kLost);
    }
    // Keeps the subtraction for `left` further down from wrapping below zero. With a length of 10,
    // a 4-byte name just fits (1 + 4 + 1 + 4) and a 5-byte one is refused.
    if (1 + size_t{layerSize} + 1 + kLengthSize > length) {
        return broken("frame too short for its layer name");
    }
    std::string layer;
    if (!ReadGrowing(layer, layerSize)) {
        return broken(kLost);
    }
    if (!ValidLayer(layer)) {
        return broken("bad layer name");
    }
    uint8_t kind = 0;
    if (!ReadExact(reinterpret_cast<char*>(&kind), 1, &closedCleanly)) {
        return broken(kLost);
    }
    if (!KnownKind(kind)) {
        return broken("unknown frame kind");
    }
    if (length > MaxFrameSizeOf(static_cast<Kind>(kind))) {
        return broken("frame of kind " + std::to_string(kind) + " longer than its limit (" + std::to_string(length) +
                      " bytes)");
    }
    char headerLengthBytes[kLengthSize];
    if (!ReadExact(headerLengthBytes, kLengthSize, &closedCleanly)) {
        return broken(kLost);
    }
    size_t left = length - (1 + size_t{layerSize} + 1 + kLengthSize);
    const uint32_t headerSize = GetU32(headerLengthBytes);
    // Comparing with `left` keeps the later `left -= headerSize` from wrapping, so what remains is
    // the exact size of the raw bytes.
    if (headerSize > kMaxHeaderSize || headerSize > left) {
        return broken("header length out of range");
    }
    std::string headerText;
    if (!ReadGrowing(headerText, headerSize)) {
        return broken(kLost);
    }
    left -= headerSize;
    Json::Value header;
    std::string why;
    if (!ParseObject(headerText.data(), headerText.data() + headerText.size(), header, why)) {
        return broken("header is no JSON object (" + why + ")");
    }
    std::string bytes;
    if (!ReadGrowing(bytes, left)) {
        return broken(kLost);
    }
    // The caller's frame is filled after the last check, so a kBroken or kClosed result leaves it
    // as it was.
    frame.layer = std::move(layer);
    frame.kind = static_cast<Kind>(kind);
    frame.header = std::move(header);
    frame.bytes = std::move(bytes);
    return Status::kFrame;
}

// The const operator[] of jsoncpp answers a null value for a missing key, so missing and wrongly
// typed fields take the same path. It needs an object or null to look into, which Next ensures for
// the headers it reads.
std::string TextOf(const Json::Value& header, const char* key) {
    const Json::Value& v = header[key];
    return v.isString() ? v.asString() : std::string();
}

uint64_t IdOf(const Json::Value& header, const char* key) {
    const Json::Value& v = header[key];
    // A negative or fractional number is no UInt64 and reads as 0, the same as a missing field, so
    // a caller cannot tell these from a real 0.
    return v.isUInt64() ? v.asUInt64() : 0;
}

int64_t IntOf(const Json::Value& header, const char* key, int64_t fallback) {
    const Json::Value& v = header[key];
    return v.isInt64() ? v.asInt64() : fallback;
}

bool BoolOf(const Json::Value& header, const char* key) {
    const Json::Value& v = header[key];
    return v.isBool() && v.asBool();
}

}  // namespace hub::wire
