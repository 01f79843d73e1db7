// The assistant's list of on-stage requests from the room's anchors ("layout:ask_assistant_list").
// So far its frame only: the controller finds it by class in the window registry and closes it with the room.
//
// Threads: UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "UI/RoomWnd.h"

class MemAskData;

class AssistantWnd : public RoomWnd {
public:
    AssistantWnd();

    // Owned by and centred on the main window; hidden.
    static AssistantWnd* CreateWnd() { return MakeRoomWnd<AssistantWnd>(); }

    // The on-stage requests to list; so far only their number is kept.
    void SetAskList(const std::vector<MemAskData*>& rows) { askCount_ = rows.size(); }
    size_t AskCount() const { return askCount_; }
    // An anchor went on (state 0, since `tick`) or off (state 1) the microphone; so far the last state of each
    // anchor is kept.
    void UpdateAnchorListItem(const MemAskData* row);
    struct AnchorState {
        int state = 0;
        uint64_t tick = 0;
    };
    const std::map<std::string, AnchorState>& AnchorStates() const { return anchors_; }

private:
    size_t askCount_ = 0;
    std::map<std::string, AnchorState> anchors_;
};
