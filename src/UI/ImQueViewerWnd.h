// The viewer's ask wall ("layout:im_que_viewer"): the questions on the wall, read only. One at most, kept in the
// window registry under its class, owned by the main window. So far it has its frame only: the room's windows close
// it by class when the user leaves.
//
// Threads: UI thread only.
#pragma once

#include "UI/RoomWnd.h"
#include "win/Window.h"

class ImQueViewerWnd : public RoomWnd {
public:
    ImQueViewerWnd() : RoomWnd("layout:im_que_viewer") {}

    // Owned by `owner` and centred on it; hidden.
    static ImQueViewerWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<ImQueViewerWnd>(owner); }
};
