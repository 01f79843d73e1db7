// The window in which a breakout group talks ("layout:discuss_group"): one tab per group with its members, chat and
// input. A top-level window without owner, one at most, kept in the window registry under its class. So far it has
// its frame only: the room's windows close it by class when the user leaves.
//
// Threads: UI thread only.
#pragma once

#include "UI/RoomWnd.h"

class GDChatRoomWnd : public RoomWnd {
public:
    GDChatRoomWnd() : RoomWnd("layout:discuss_group") {}

    // Without owner, centred; hidden.
    static GDChatRoomWnd* CreateWnd() { return MakeOwnedRoomWnd<GDChatRoomWnd>(nullptr); }
};
