// One video seat of the room's seat order: its place, what it shows, how its member is connected, whose it is and
// whether it is hidden, closable by the user or kept by this client alone. A plain value, copied into the orders.
//
// Threads: a value; whoever holds one owns it.
#pragma once

#include <string>

#include "Service/ChatRoom/LiveRoomTypes.h"

struct VideoShowSeq {
    VideoShowSeq() = default;
    VideoShowSeq(int index, int devType, int connectType, std::string userId, bool hide, bool pinned = false)
        : index(index),
          devType(devType),
          connectType(connectType),
          userId(std::move(userId)),
          hide(hide),
          pinned(pinned) {}

    int index = 0;                      // 1-based place in the order; 0 before the order is numbered
    int devType = 0;                    // AvDevType: 1 camera, 4 screen share, ...
    int connectType = Connect_Unknown;  // ConnectType: 0, 1, or -1 when not known
    std::string userId;
    int memberType = Member_Viewer;  // MemberIdentity: 1 anchor, 4 assistant, 3 viewer
    bool closable = false;           // the current user may close this seat
    bool hide = false;
    bool pinned = false;  // kept by this client only: never sent, kept in front of a new order
    int reservedA = 0;    // kept for the windows; always 0 here
    int reservedB = 0;
};
