// The room's staff, from the room record.
#include "Service/ChatRoom/RoomSenders.h"

#include <algorithm>

#include "Service/ChatRoom/ChatRoomDetail.h"

bool IsRoomStaff(const ChatRoomDetail& room, const std::string& member, const std::string& ownUserId) {
    // Without this check an empty member would match a record whose own userId is empty, such as a
    // live anchor that is not filled in.
    if (member.empty()) return false;
    auto named = [&member](const PreparePlayUser& user) { return user.userId == member; };
    if (std::any_of(room.anchors.begin(), room.anchors.end(), named)) return true;
    if (std::any_of(room.assistants.begin(), room.assistants.end(), named)) return true;
    if (room.liveAnchor.userId == member) return true;
    // `room.identity` describes only the current user, so it may vouch for `member` only when the
    // two ids are equal.
    return member == ownUserId && (room.identity == Member_Anchor || room.identity == Member_RoomAdmin);
}
