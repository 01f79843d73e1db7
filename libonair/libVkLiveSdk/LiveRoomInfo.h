// The room information of the last room entry, kept by the live back-end client.
//
// Threads: plain value; LiveRequest guards its copy with its text lock.
#pragma once

#include <string>

namespace NS_VelkanliveSdk {

struct LiveRoomInfo {
    int di_v2 = 0;
    int mix = 0;
    int meeting = 0;
    int multiPush = 0;
    std::string masterId;  // the room's anchor user id; empty while the room has none
    int roomId = 0;
    std::string msu;  // media server host
    int msp = 0;      // media server port
    int txid = 0;
};

}  // namespace NS_VelkanliveSdk
