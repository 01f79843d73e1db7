// Raised by the draggable share frame before every move or resize, with the proposed rectangle; subscribers may
// change the rectangle, and the frame takes the one they leave.
// UI thread only.
#pragma once

#include "toolkit/Events.h"

constexpr int EVT_DRAG_SELECTED_BOX = 10020000;

struct EventDragSelectedBox : toolkit::EventArgs {
    static constexpr const char* kName = "on.drag.selected.box";
    EventDragSelectedBox(toolkit::SWindow* s, const toolkit::CRect& r) : EventArgs(s, EVT_DRAG_SELECTED_BOX), rc(r) {}
    toolkit::CRect rc;
};
