// What room entry sends with the enter request of the live back end.
//
// Threads: plain value.
#pragma once

#include <string>

namespace NS_VelkanliveSdk {

struct LiveRoomEnterParam {
    int type = 0;  // role of the entering user
    int flag = 0;
    int needRecord = 0;
    int largeLive = 0;
    std::string liveId;
    std::string userId;
    std::string phone;
    std::string companyId;
    std::string companyName;
    std::string liveSubject;
};

}  // namespace NS_VelkanliveSdk
