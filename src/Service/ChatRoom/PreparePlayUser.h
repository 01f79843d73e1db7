// A member of a room as the room record's member lists keep it: anchors, assistants, applications, the viewers on
// stage and the prepare check under way. A plain value, copied into the lists.
//
// Threads: a value; whoever holds one owns it (the room's lists belong to the UI thread).
#pragma once

#include <cstdint>
#include <string>

#include "Service/ChatRoom/LiveRoomTypes.h"

class PreparePlayUser {
public:
    PreparePlayUser();
    PreparePlayUser(std::string userId, std::string userName, std::string userPhoto);
    PreparePlayUser(std::string userId, std::string userName, std::string userPhoto, PlayType playType);
    PreparePlayUser(std::string userId, std::string userName, std::string userPhoto, std::string context,
                    PlayType playType);

    std::string userId;
    std::string userName;
    std::string userPhoto;
    std::string orgName;
    std::string context;           // the prepare check's opaque text
    int64_t createTime = 0;        // seconds since 1970 when the record was made
    uint64_t liveSinceTick = 0;    // for the live anchor: the clock's milliseconds when the anchor went live
    uint64_t confirmDeadline = 0;  // for an on-stage request: the clock's milliseconds by which the applicant confirms
    int reservedA = 0;             // kept for the windows; always 0 here
    int reservedB = 0;
    int status = 1;  // anchors: 1 live, 2 in the room, 4 not in the room; 3 a viewer on stage
    PlayType playType = Type_Invalid;
};
