// The full-screen viewer of the room's live video ("layout:full_screen_viewer").
// So far its frame only: the controller finds it by class in the window registry and closes it with the room.
//
// Threads: UI thread only.
#pragma once

#include "UI/RoomWnd.h"

class FullScreenViewerWnd : public RoomWnd {
public:
    FullScreenViewerWnd();

    // Owned by and centred on the main window; hidden.
    static FullScreenViewerWnd* CreateWnd() { return MakeRoomWnd<FullScreenViewerWnd>(); }
};
