// The room engine's room record as the enter-room and room-status replies describe the room: the room record both
// back-end clients keep, with the engine's merge type and bypass flag.
//
// Threads: plain value; the engine's back-end client keeps its copy under its own lock.
#pragma once

#include <jansson.h>

#include <cstdint>

#include "liveapi/RoomFields.h"

namespace VKLIVE_INTER {

struct RoomInfo : liveapi::RoomFields {
    int32_t byPass = 0;
    int32_t pf = 0;  // merge type: 0 none, 2 Zego

    // Fills every field from the reply's data object (missing or mistyped members take their defaults: -1 for the
    // numbers of the room record but "meeting", 0 for it and the engine's own); a merge type of 1 or above 2 becomes 0.
    void parse(const json_t* data);
    // Every number 0, every text empty.
    void clear();
};

}  // namespace VKLIVE_INTER
