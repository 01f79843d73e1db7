// The staff's ask wall ("layout:im_que_anchor"): the questions on the wall and all questions of the room, with the
// automatic on-wall switch. One at most, kept in the window registry under its class, owned by the main window.
// So far it has its frame only: the room's windows close it by class when the user leaves.
//
// Threads: UI thread only.
#pragma once

#include "UI/RoomWnd.h"
#include "win/Window.h"

class ImQueAnchorWnd : public RoomWnd {
public:
    ImQueAnchorWnd() : RoomWnd("layout:im_que_anchor") {}

    // Owned by `owner` and centred on it; hidden.
    static ImQueAnchorWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<ImQueAnchorWnd>(owner); }
};
