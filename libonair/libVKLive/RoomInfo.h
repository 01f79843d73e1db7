// The room engine's room record as the enter-room and room-status replies describe the room.
//
// Threads: plain value; the engine's back-end client keeps its copy under its own lock.
#pragma once

#include <jansson.h>

#include <cstdint>
#include <string>

namespace VKLIVE_INTER {

struct RoomInfo {
    int32_t roomId = 0;
    int32_t di_v2 = 0;
    int32_t mix = 0;
    int32_t meeting = 0;
    int32_t multiPush = 0;
    int32_t byPass = 0;
    int32_t txid = 0;
    int32_t msp = 0;  // media server port
    int32_t pf = 0;   // merge type: 0 none, 2 Zego
    std::string msu;  // media server host (address once resolved)
    std::string masterId;

    // Fills every field from the reply's data object (missing or mistyped members take their defaults); a merge
    // type of 1 or above 2 becomes 0.
    void parse(const json_t* data);
    // Every number 0, every text empty.
    void clear();
};

}  // namespace VKLIVE_INTER
