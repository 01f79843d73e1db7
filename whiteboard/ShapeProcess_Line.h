// Tool 1, the pen: a stroke of the points the mouse passes while pressed. The marker derives from it.
//
// Threads: UI thread.
#pragma once

#include <memory>

#include "ShapeProcess.h"

namespace VKLiveWbss {

class CLine;

class ShapeProcess_Line : public ShapeProcess {
public:
    using ShapeProcess::ShapeProcess;
    bool OnMouse(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LPARAM extra) override;
    virtual std::unique_ptr<CLine> NewShape();

private:
    CLine* shape_ = nullptr;  // owned by the page from the press on
};

}  // namespace VKLiveWbss
