// The presenter's hand-up list: the viewers who raised a hand and those on the microphone ("layout:guest_handup").
// So far its frame only: the controller finds it by class in the window registry and closes it with the room.
//
// Threads: UI thread only.
#pragma once

#include "UI/RoomWnd.h"

class GuestHandupWnd : public RoomWnd {
public:
    GuestHandupWnd();

    // Owned by and centred on the main window; hidden.
    static GuestHandupWnd* CreateWnd() { return MakeRoomWnd<GuestHandupWnd>(); }
};
