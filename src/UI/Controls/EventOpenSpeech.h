// Raised by the speech button when speech opens: by a click (0) or by holding F2 (1).
// UI thread only.
#pragma once

#include "toolkit/Events.h"

namespace toolkit {

constexpr int EVT_OPEN_SPEECH = 10010000;

struct EventOpenSpeech : EventArgs {
    static constexpr const char* kName = "on_open_speech";
    EventOpenSpeech(SWindow* s, int byKey) : EventArgs(s, EVT_OPEN_SPEECH), iData(byKey) {}
    int iData;
};

}  // namespace toolkit
