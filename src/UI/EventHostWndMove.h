// The program's event "on_hostwnd_move": raised by a host window (the main window) when it moves.
//
// Threads: UI thread only.
#pragma once

#include "toolkit/Events.h"

struct EventHostWndMove : toolkit::EventArgs {
    static constexpr int EventID = 10020003;
    static constexpr const char* EventName = "on_hostwnd_move";
    explicit EventHostWndMove(toolkit::SWindow* sender) : toolkit::EventArgs(sender, EventID) {}
};
