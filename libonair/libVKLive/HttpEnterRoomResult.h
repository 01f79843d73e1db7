// What the room engine's room entry and room-status requests hand back: the room record, the encoder configuration
// and the stream lists of the reply.
//
// Threads: plain value; built on the reply's thread and handed to the completion by reference.
#pragma once

#include "libVKLive/EngineConfig.h"
#include "libVKLive/RoomInfo.h"
#include "libVKLive/Streams.h"

namespace VKLIVE_INTER {

struct HttpEnterRoomResult {
    RoomInfo room;
    EngineConfig config;  // camera, screen, window
    Streams push;
    Streams pull;
};

struct RoomStatus {
    RoomInfo room;
    Streams pull;
};

}  // namespace VKLIVE_INTER
