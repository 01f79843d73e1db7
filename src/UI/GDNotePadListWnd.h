// The notes of one discussion group ("layout:gd_notepad_list"). One at most, kept in the window registry under its
// class. So far it has its frame only: the room's windows close it by class.
//
// Threads: UI thread only.
#pragma once

#include "UI/RoomWnd.h"
#include "win/Window.h"

class GDNotePadListWnd : public RoomWnd {
public:
    GDNotePadListWnd() : RoomWnd("layout:gd_notepad_list") {}

    // Owned by `owner` and centred on it; hidden.
    static GDNotePadListWnd* CreateWnd(win::HWND owner) { return MakeOwnedRoomWnd<GDNotePadListWnd>(owner); }
};
