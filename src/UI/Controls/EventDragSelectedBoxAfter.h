// Raised by the draggable share frame after it has moved to the accepted rectangle.
// UI thread only.
#pragma once

#include "toolkit/Events.h"

constexpr int EVT_DRAG_SELECTED_BOX_AFTER = 10020001;

struct EventDragSelectedBoxAfter : toolkit::EventArgs {
    static constexpr const char* kName = "on.drag.selected.box.after";
    EventDragSelectedBoxAfter(toolkit::SWindow* s, const toolkit::CRect& r)
        : EventArgs(s, EVT_DRAG_SELECTED_BOX_AFTER), rc(r) {}
    toolkit::CRect rc;
};
