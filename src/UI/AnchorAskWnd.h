// The presenter's list of on-stage requests from the room's other anchors ("layout:ask_anchor_list").
// So far its frame only: the controller finds it by class in the window registry and closes it with the room.
//
// Threads: UI thread only.
#pragma once

#include <cstddef>
#include <vector>

#include "UI/RoomWnd.h"

class MemAskData;

class AnchorAskWnd : public RoomWnd {
public:
    AnchorAskWnd();

    // Owned by and centred on the main window; hidden.
    static AnchorAskWnd* CreateWnd() { return MakeRoomWnd<AnchorAskWnd>(); }

    // The on-stage requests to list; so far only their number is kept.
    void SetAskList(const std::vector<MemAskData*>& rows) { askCount_ = rows.size(); }
    size_t AskCount() const { return askCount_; }

private:
    size_t askCount_ = 0;
};
