// The editor of one group note ("layout:gd_notepad_edit"). One at a time, kept in the window registry under its
// class. So far it has its frame only: the room's windows close it by class.
//
// Threads: UI thread only.
#pragma once

#include "UI/RoomWnd.h"
#include "win/Window.h"

class GDNotePadEditWnd : public RoomWnd {
public:
    GDNotePadEditWnd() : RoomWnd("layout:gd_notepad_edit") {}

    // Owned by `owner` and centred on it; hidden.
    static GDNotePadEditWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<GDNotePadEditWnd>(owner); }
};
