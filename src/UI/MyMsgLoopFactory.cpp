// The factory of the program's message loops.
#include "UI/MyMsgLoopFactory.h"

#include "UI/MyMsgLoop.h"

std::unique_ptr<toolkit::SMessageLoop> MyMsgLoopFactory::CreateMsgLoop() { return std::make_unique<MyMsgLoop>(); }
