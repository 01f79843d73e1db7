// One row of a room's fraction table. A plain value.
//
// Threads: a value; whoever holds one owns it.
#pragma once

#include <string>

struct RoomFractionItem {
    int code = 0;
    std::string name;
    int count = 0;
    std::string fraction;
};
