// Makes the program's message loops (MyMsgLoop) for the toolkit application and its modal dialogs.
//
// Threads: UI thread only.
#pragma once

#include "toolkit/IMsgLoopFactory.h"

class MyMsgLoopFactory : public toolkit::IMsgLoopFactory {
public:
    std::unique_ptr<toolkit::SMessageLoop> CreateMsgLoop() override;
};
