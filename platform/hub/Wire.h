// The loopback hub server's wire protocol: one TCP connection per process on 127.0.0.1, carrying frames of a layer,
// a kind, a small JSON header and raw bytes (message bodies, I420 frames, PCM, side information).
//
// A frame: a 32-bit little-endian length of everything after it; the layer's name (one length byte, then the name);
// the kind (one byte); the header (a 32-bit little-endian length, then the compact JSON text of an object); the raw
// bytes (the rest). A process's requests carry a "seq" that the server's one reply to each repeats; everything else the
// server sends is a push, in the order the server acted, per receiving process.
//
// Threads: plain functions; a FrameReader belongs to the one thread that reads its socket.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace hub::wire {

enum class Kind : uint8_t {
    // Process to server; each is answered by one kReply.
    kHello = 1,  // {pid}: names the process in the server's log
    kSignIn = 10,
    kSignOut = 11,
    kStateOf = 12,
    kDetach = 13,
    kJoin = 14,
    kLeave = 15,
    kSendToRoom = 16,
    kSendToParty = 17,
    kBroadcast = 18,
    kCreateRoom = 19,
    kRequireRooms = 20,
    kMembers = 21,
    kServiceCall = 30,  // a layer's own service at the server (the vendor cloud)
    // Server to process.
    kReply = 2,
    kMessage = 40,
    kRoomEvent = 41,
    kKicked = 42,
    kServicePush = 50,
};

// Header keys.
inline constexpr char kSeq[] = "seq";
inline constexpr char kPid[] = "pid";
inline constexpr char kParty[] = "party";
inline constexpr char kIdentifier[] = "identifier";
inline constexpr char kRoom[] = "room";
inline constexpr char kFrom[] = "from";
inline constexpr char kDrop[] = "drop";
inline constexpr char kResult[] = "result";
inline constexpr char kSignedIn[] = "signedIn";
inline constexpr char kKickedState[] = "kicked";
inline constexpr char kMembers[] = "members";
inline constexpr char kRequire[] = "require";
inline constexpr char kEvent[] = "event";
inline constexpr char kMember[] = "member";
inline constexpr char kCount[] = "count";
inline constexpr char kError[] = "error";
inline constexpr char kCredential[] = "credential";  // kSignIn: the signature the platform issued for the identifier
inline constexpr char kControl[] = "control";        // kHello: the test-control connection's proof
// kRoomEvent's "event" values.
inline constexpr char kJoined[] = "joined";
inline constexpr char kLeft[] = "left";

inline constexpr size_t kMaxLayerSize = 32;
inline constexpr size_t kMaxHeaderSize = 1 << 20;
// Frames that carry data (messages, frames, service calls and pushes): a 3840 x 2160 I420 picture fits.
inline constexpr size_t kMaxFrameSize = 16 << 20;
// Requests and notices that carry a header only.
inline constexpr size_t kMaxControlFrameSize = 64 << 10;
// Replies: a header only, but one that may list a large room's members.
inline constexpr size_t kMaxReplyFrameSize = kMaxHeaderSize + (64 << 10);

// The largest frame of a kind (everything after the length word); a frame declared longer ends the connection.
size_t MaxFrameSizeOf(Kind kind);

struct Frame {
    std::string layer;
    Kind kind = Kind::kHello;
    Json::Value header{Json::objectValue};
    std::string bytes;
};

// Whether a layer name may travel: 1 to kMaxLayerSize characters of a-z, 0-9, '_' and '-'.
bool ValidLayer(const std::string& layer);
// The bytes of a frame before its raw bytes. Empty when the layer is not valid or the frame would be too large.
std::string EncodeHead(const std::string& layer, Kind kind, const Json::Value& header, size_t bytesSize);
// Writes a frame's head and raw bytes whole (retrying short writes); false when the socket fails.
bool WriteFrame(int fd, const std::string& head, const std::string& bytes);

// Reads the frames of a socket, one at a time. Memory follows the bytes that arrive, never a declared length: a frame's
// raw bytes are read into a buffer that grows as they come.
class FrameReader {
public:
    enum class Status {
        kFrame,   // a frame was read
        kClosed,  // the other side closed the connection between frames
        kBroken,  // the socket failed or sent what is no frame (error says what)
    };

    explicit FrameReader(int fd) : fd_(fd) {}

    Status Next(Frame& frame, std::string* error);

private:
    // False at the end of the stream or on a failure (closedCleanly tells which when nothing was read).
    bool ReadExact(char* to, size_t size, bool* closedCleanly);
    // Appends `size` bytes to `to`, growing it a piece at a time as they arrive.
    bool ReadGrowing(std::string& to, size_t size);

    int fd_;
};

// Reads of header fields: the value when it has that type, else the fallback.
std::string TextOf(const Json::Value& header, const char* key);
uint64_t IdOf(const Json::Value& header, const char* key);
int64_t IntOf(const Json::Value& header, const char* key, int64_t fallback = 0);
bool BoolOf(const Json::Value& header, const char* key);

}  // namespace hub::wire
