// The window picker: the user points at the window to share ("layout:capture_wnd").
// So far its frame only: the controller finds it by class in the window registry and closes it with the room.
//
// Threads: UI thread only.
#pragma once

#include "UI/RoomWnd.h"

class CaptureWindowWnd : public RoomWnd {
public:
    CaptureWindowWnd();

    // Owned by and centred on the main window; hidden.
    static CaptureWindowWnd* CreateWnd() { return MakeRoomWnd<CaptureWindowWnd>(); }
};
