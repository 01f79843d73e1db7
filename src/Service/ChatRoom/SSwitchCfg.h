// The room's three switches: anchor applications, hand raising and sign-in. Counted (RefObj).
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include "base/RefObj.h"

class SSwitchCfg : public base::RefObj {
public:
    bool microphoneStatus = false;  // anchors may apply to go on the microphone
    bool raiseHandStatus = false;   // viewers may raise their hands
    bool signStatus = false;        // sign-in is open
};
