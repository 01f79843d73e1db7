// Router room names and chat-message payloads of the voice-meeting layer.
#include "ytx/YtxRouting.h"

#include <cstddef>
#include <string_view>

namespace ytx {
namespace {

// Turns chat-room and meeting ids into prefixed router room names and back, and packs the three
// texts of a chat message into one payload. Each text carries its length in front, so it may hold
// any bytes, colons and digits included, without escaping.
constexpr std::string_view kChatRoomPrefix = "ytx.chatroom/";
constexpr std::string_view kMeetingPrefix = "ytx.meeting/";

// One part: its length in decimal, ':', then its bytes.
void AppendPart(std::string& out, const std::string& part) {
    out += std::to_string(part.size());
    out += ':';
    out += part;
}

// Reads one part at `at`, moving past it; false when the text holds none there.
bool ReadPart(const std::string& text, size_t& at, std::string& part) {
    size_t length = 0;
    size_t digits = 0;
    while (at + digits < text.size() && text[at + digits] >= '0' && text[at + digits] <= '9') {
        // Nine digits give at most 999999999, which fits a 32-bit size_t, so the sum below cannot
        // overflow.
        if (digits == 9) {
            return false;  // longer than any payload
        }
        length = length * 10 + static_cast<size_t>(text[at + digits] - '0');
        ++digits;
    }
    if (digits == 0 || at + digits >= text.size() || text[at + digits] != ':') {
        return false;
    }
    const size_t start = at + digits + 1;
    // The colon was found inside the text, so start is at most text.size() and the subtraction
    // cannot wrap.
    if (length > text.size() - start) {
        return false;
    }
    part = text.substr(start, length);
    at = start + length;
    return true;
}

}  // namespace

std::string ChatRoomOf(const std::string& roomId) { return std::string(kChatRoomPrefix) + roomId; }

std::string MeetingOf(const std::string& meetingId) { return std::string(kMeetingPrefix) + meetingId; }

LayerRoom ParseRoom(const std::string& routerRoom) {
    const std::string_view room = routerRoom;
    if (room.starts_with(kChatRoomPrefix)) {
        return {LayerRoom::Kind::kChatRoom, std::string(room.substr(kChatRoomPrefix.size()))};
    }
    if (room.starts_with(kMeetingPrefix)) {
        return {LayerRoom::Kind::kMeeting, std::string(room.substr(kMeetingPrefix.size()))};
    }
    // Any other name comes back whole as the id, so callers must look at the kind first.
    return {LayerRoom::Kind::kOther, routerRoom};
}

std::string EncodeChat(const ChatPayload& chat) {
    std::string out;
    // Content "hi" with two empty texts gives "2:hi0:0:". Reading it back moves `at` from 0 to 4,
    // 6 and 8, the payload's size; bytes left over make DecodeChat fail.
    AppendPart(out, chat.content);
    AppendPart(out, chat.userData);
    AppendPart(out, chat.senderExtra);
    return out;
}

std::optional<ChatPayload> DecodeChat(const std::string& payload) {
    ChatPayload chat;
    size_t at = 0;
    if (!ReadPart(payload, at, chat.content) || !ReadPart(payload, at, chat.userData) ||
        !ReadPart(payload, at, chat.senderExtra) || at != payload.size()) {
        return std::nullopt;
    }
    return chat;
}

}  // namespace ytx
