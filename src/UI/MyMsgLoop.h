// The program's message loop: the toolkit loop with idle handling that keeps going while any idle handler asks for
// more, and with input-language change requests answered here instead of reaching a window.
//
// Threads: the UI thread that runs it.
#pragma once

#include "toolkit/SMessageLoop.h"

class MyMsgLoop : public toolkit::SMessageLoop {
public:
    // WM_INPUTLANGCHANGEREQUEST switches the thread's keyboard layout and counts as handled; any other message goes
    // to the toolkit's filters.
    bool PreTranslateMessage(win::MSG* msg) override;
    // Calls every idle handler, all of them every time; true when at least one answered true.
    bool OnIdle(int idleCount) override;
    // Runs until WM_QUIT or a quit request; answers the last message's wParam.
    int Run() override;
};
