// Who may steer a room: its staff, judged from the room record. Paired with the platform senders of the IM service
// (Service/Im/ImSender.h), it is the one check every service applies to the room commands it receives.
//
// Threads: UI thread (the room record belongs to it).
#pragma once

#include <string>

class ChatRoomDetail;

// Whether the room member `member` (Im::MemberOf: empty for an id without the business prefix) is staff of `room`:
// one of its anchors or assistants, its live anchor, or the user `ownUserId` when the user is an anchor or assistant
// there (identity 1 or 4).
bool IsRoomStaff(const ChatRoomDetail& room, const std::string& member, const std::string& ownUserId);
