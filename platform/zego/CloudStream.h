// The records of the Zego cloud: one published stream, and a room's stream update as its members receive it.
//
// Threads: plain values; whoever holds one owns it.
#pragma once

#include <string>
#include <vector>

namespace zego {

// One published stream.
struct CloudStream {
    std::string streamId;
    std::string room;
    std::string userId;
    std::string userName;
    std::string extraInfo;
};

// A room's stream update as its members receive it.
struct StreamUpdate {
    int type = 0;  // 2001 added, 2002 deleted
    std::string room;
    std::vector<CloudStream> streams;
};

}  // namespace zego
