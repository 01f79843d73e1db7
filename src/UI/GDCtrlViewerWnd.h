// The viewer's control panel of the breakout-group discussion ("layout:group_ctrl_viewer"): the speakers, the user's
// own row from which he applies to speak, and the groups' note previews. One at most, kept in the window registry
// under its class. So far it has its frame only: the room's windows close it by class.
//
// Threads: UI thread only.
#pragma once

#include "UI/RoomWnd.h"
#include "win/Window.h"

class GDCtrlViewerWnd : public RoomWnd {
public:
    GDCtrlViewerWnd() : RoomWnd("layout:group_ctrl_viewer") {}

    // Owned by `owner` and centred on it; hidden.
    static GDCtrlViewerWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<GDCtrlViewerWnd>(owner); }
};
