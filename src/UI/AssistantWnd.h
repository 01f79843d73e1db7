// The assistant's list of on-stage requests from the room's anchors ("layout:ask_assistant_list").
// So far its frame only: the controller finds it by class in the window registry and closes it with the room.
//
// Threads: UI thread only.
#pragma once

#include "UI/RoomWnd.h"

class AssistantWnd : public RoomWnd {
public:
    AssistantWnd();

    // Owned by and centred on the main window; hidden.
    static AssistantWnd* CreateWnd() { return MakeRoomWnd<AssistantWnd>(); }
};
