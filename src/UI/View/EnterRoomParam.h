// The arguments of entering a room: the room and its first anchor, names and the organisation it belongs to. The main
// window fills it from a live-list tile (the pass-code road fills only the room id) and hands copies to the
// controller's EnterRoom and StartOnLive.
//
// Threads: a value; whoever holds one owns it.
#pragma once

#include <string>

struct EnterRoomParam {
    std::string roomId;
    std::string anchorId;
    std::string roomName;
    std::string playbName;
    std::string orgFullPath;
    std::string orgFullPathCn;
};
