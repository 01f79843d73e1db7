// The program's event "on_gif_play_finished": raised by a GifPlayerTimes when the last of its plays ends.
//
// Threads: UI thread only.
#pragma once

#include "toolkit/Events.h"

struct EventGifPlayFinished : toolkit::EventArgs {
    static constexpr int EventID = 10020000;
    static constexpr const char* EventName = "on_gif_play_finished";
    explicit EventGifPlayFinished(toolkit::SWindow* sender) : toolkit::EventArgs(sender, EventID) {}
};
