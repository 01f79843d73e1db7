// The room record both live back-end clients keep from a room entry: the media room's numbers, the media server and
// the anchor. The SDK facade keeps it as LiveRoomInfo; the room engine's RoomInfo adds its own fields.
//
// Threads: plain value; each client keeps its copy under its own lock.
#pragma once

#include <jansson.h>

#include <cstdint>
#include <string>

namespace liveapi {

struct RoomFields {
    int32_t roomId = 0;
    int32_t di_v2 = 0;
    int32_t mix = 0;
    int32_t meeting = 0;
    int32_t multiPush = 0;
    int32_t txid = 0;
    int32_t msp = 0;       // media server port
    std::string msu;       // media server host (its address once resolved)
    std::string masterId;  // the room's anchor user id; empty while the room has none

    // Fills every field from a reply's data object, each from the member of its name: a missing or mistyped
    // integer gives -1, but "meeting" gives `meetingDefault`; a missing text gives "".
    void read(const json_t* data, int meetingDefault);
};

}  // namespace liveapi
