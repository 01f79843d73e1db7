// Raised by the speech button when speech closes.
// UI thread only.
#pragma once

#include "toolkit/Events.h"

namespace toolkit {

constexpr int EVT_CLOSE_SPEECH = 10010001;

struct EventCloseSpeech : EventArgs {
    static constexpr const char* kName = "on_close_speech";
    explicit EventCloseSpeech(SWindow* s) : EventArgs(s, EVT_CLOSE_SPEECH) {}
};

}  // namespace toolkit
