// How the voice-meeting layer sits on the hub's router: chat rooms and meetings are router rooms in two name spaces
// (a chat room and a meeting with one id never mix), and a chat-room message travels as one payload text that holds
// its content, user data and the sender's extra text, byte for byte.
//
// Threads: plain functions; any thread.
#pragma once

#include <optional>
#include <string>

namespace ytx {

// The router room of a chat room and of a meeting.
std::string ChatRoomOf(const std::string& roomId);
std::string MeetingOf(const std::string& meetingId);

// A router room as the layer reads it.
struct LayerRoom {
    enum class Kind { kChatRoom, kMeeting, kOther };
    Kind kind = Kind::kOther;
    std::string id;  // the chat room's or meeting's id
};
LayerRoom ParseRoom(const std::string& routerRoom);

// The parts of a chat-room message that the payload carries (the router carries the room and the sender).
struct ChatPayload {
    std::string content;
    std::string userData;
    std::string senderExtra;
};
std::string EncodeChat(const ChatPayload& chat);
// None when the text is not a payload of EncodeChat.
std::optional<ChatPayload> DecodeChat(const std::string& payload);

}  // namespace ytx
