// The presenter's (and an assistant's) control panel of the breakout-group discussion ("layout:group_discuss"):
// creating the groups, watching them discuss, and the speech stage. One at most, kept in the window registry under
// its class. So far it has its frame only: the room's windows close it by class, and going on air closes it.
//
// Threads: UI thread only.
#pragma once

#include "UI/RoomWnd.h"
#include "win/Window.h"

class GDCtrlAnchorWnd : public RoomWnd {
public:
    GDCtrlAnchorWnd() : RoomWnd("layout:group_discuss") {}

    // Owned by `owner` and centred; hidden.
    static GDCtrlAnchorWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<GDCtrlAnchorWnd>(owner); }
};
