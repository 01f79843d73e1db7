// What a room entry sends to the live back end: the record both back-end clients hand to the entry body (the SDK
// facade names it LiveRoomEnterParam; the room engine fills one from its own entry record).
//
// Threads: plain value.
#pragma once

#include <string>

namespace liveapi {

struct RoomEntry {
    int type = 0;  // role of the entering user; 1 = anchor
    int flag = 0;
    int needRecord = 0;
    int largeLive = 0;
    int apply = 0;  // sent only where the body style asks for it
    std::string liveId;
    std::string userId;
    std::string phone;
    std::string companyId;
    std::string companyName;
    std::string liveSubject;
};

}  // namespace liveapi
