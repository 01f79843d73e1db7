// The two-point tools (circle, rectangle, arrow): press sets both points, moves drag the end, release keeps a valid
// shape.
//
// Threads: UI thread.
#pragma once

#include <memory>

#include "ShapeProcess.h"

namespace VKLiveWbss {

class CTowPointShape;

class ShapeProcess_TowPoint : public ShapeProcess {
public:
    using ShapeProcess::ShapeProcess;
    bool OnMouse(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LPARAM extra) override;
    virtual std::unique_ptr<CTowPointShape> NewShape() = 0;

private:
    CTowPointShape* shape_ = nullptr;  // owned by the page from the press on
};

class ShapeProcess_Circle : public ShapeProcess_TowPoint {
public:
    using ShapeProcess_TowPoint::ShapeProcess_TowPoint;
    std::unique_ptr<CTowPointShape> NewShape() override;
};

class ShapeProcess_Rect : public ShapeProcess_TowPoint {
public:
    using ShapeProcess_TowPoint::ShapeProcess_TowPoint;
    std::unique_ptr<CTowPointShape> NewShape() override;
};

class ShapeProcess_Arrow : public ShapeProcess_TowPoint {
public:
    using ShapeProcess_TowPoint::ShapeProcess_TowPoint;
    std::unique_ptr<CTowPointShape> NewShape() override;
};

}  // namespace VKLiveWbss
