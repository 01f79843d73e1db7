// The screen-region picker: the user drags the region of the screen to share ("layout:capture_region").
// So far its frame only: the controller finds it by class in the window registry and closes it with the room.
//
// Threads: UI thread only.
#pragma once

#include "UI/RoomWnd.h"

class CaptureRegionWnd : public RoomWnd {
public:
    CaptureRegionWnd();

    // Owned by and centred on the main window; hidden.
    static CaptureRegionWnd* CreateWnd() { return MakeRoomWnd<CaptureRegionWnd>(); }
};
