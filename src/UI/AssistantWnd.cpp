#include "UI/AssistantWnd.h"

#include "Manager/MemAskData.h"

AssistantWnd::AssistantWnd() : RoomWnd("layout:ask_assistant_list") {}

void AssistantWnd::UpdateAnchorListItem(const MemAskData* row) {
    if (row) anchors_[row->userId] = {row->state, row->tick};
}
