// The room engine's request records that its back-end client reads: initialisation, room entry and one stream of the
// push start and pause reports.
//
// Threads: plain values, copied into the requests that use them.
#pragma once

#include <cstdint>
#include <string>

#include "liveapi/PushEntry.h"

namespace VKLIVE_INTER {

struct EngineInitParam {
    int reserved = 0;
    std::string appId;
    std::string userId;
    std::string token;  // the init token
};

struct EngineEnterParam {
    int type = 0;  // role; 1 = anchor
    int flag = 0;
    int needRecord = 0;
    uint8_t apply = 0;
    std::string liveId;
    std::string userId;
    std::string extra;  // not sent
    std::string phone;
    std::string companyId;
    std::string companyName;
    std::string liveSubject;
};

// One stream of the push start and pause reports: the record both back-end clients hand to the report bodies.
using PushStreamArg = liveapi::PushEntry;

}  // namespace VKLIVE_INTER
