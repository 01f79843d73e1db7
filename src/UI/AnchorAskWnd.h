// The presenter's list of on-stage requests from the room's other anchors ("layout:ask_anchor_list").
// So far its frame only: the controller finds it by class in the window registry and closes it with the room.
//
// Threads: UI thread only.
#pragma once

#include "UI/RoomWnd.h"

class AnchorAskWnd : public RoomWnd {
public:
    AnchorAskWnd();

    // Owned by and centred on the main window; hidden.
    static AnchorAskWnd* CreateWnd() { return MakeRoomWnd<AnchorAskWnd>(); }
};
