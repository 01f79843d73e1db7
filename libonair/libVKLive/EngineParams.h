// The room engine's request records that its back-end client reads: initialisation, room entry and one stream of the
// push start and pause reports.
//
// Threads: plain values, copied into the requests that use them.
#pragma once

#include <cstdint>
#include <string>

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

struct PushStreamArg {
    std::string streamName;
    std::string msid;
    int action = 0;
    int streamType = 0;
    int videoWidth = 0;
    int videoHeight = 0;
    int audio = 0;
    int mp = 0;
    int reserved = 0;  // not sent
    int tag = 0;
    int rate = 0;
    int vfps = 0;
    int afps = 0;
};

}  // namespace VKLIVE_INTER
