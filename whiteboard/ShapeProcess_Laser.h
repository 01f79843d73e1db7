// Tool 3, the laser pointer: a dot that follows the pressed mouse with the cursor hidden, and goes with the release.
// A page change or a close during the press also ends it: the cursor shows again and the dot leaves its page.
//
// Threads: UI thread.
#pragma once

#include "ShapeProcess.h"

namespace VKLiveWbss {

class CLaser;

class ShapeProcess_Laser : public ShapeProcess {
public:
    using ShapeProcess::ShapeProcess;
    bool OnMouse(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LPARAM extra) override;
    void Reset(CPage* page) override;
    void EndPress() override;

private:
    void Finish();
    CLaser* laser_ = nullptr;  // owned by the page while shown
    bool cursorHidden_ = false;
};

}  // namespace VKLiveWbss
