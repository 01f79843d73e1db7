// A drawing tool: turns the mouse messages the document forwards into shapes on the current page, in picture pixels.
// The base (tool 0, and tool 6 whose text the document places) consumes nothing. Drawing tools post a render job
// per change while the button is held.
//
// Threads: UI thread, under the document mutex.
#pragma once

#include <memory>

#include "win/Message.h"

namespace VKLiveWbss {

class CDoc;
class CPage;
class CShape;

class ShapeProcess {
public:
    explicit ShapeProcess(CDoc* doc) : doc_(doc) {}
    virtual ~ShapeProcess() = default;
    ShapeProcess(const ShapeProcess&) = delete;
    ShapeProcess& operator=(const ShapeProcess&) = delete;

    // Converts the position from view pixels to picture pixels of the tool's page and routes the message.
    bool Dispatch(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LPARAM extra);
    // Position in picture pixels. Answers whether the tool consumed the message.
    virtual bool OnMouse(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LPARAM extra);
    // The document's ResetTools: not pressed, on `page`.
    virtual void Reset(CPage* page);
    // The document closes: a press in progress ends where that matters (the laser).
    virtual void EndPress() {}
    void PostRender();

    bool Pressed() const { return pressed_; }
    CPage* Page() const { return page_; }

protected:
    bool pressed_ = false;
    CDoc* doc_;
    CPage* page_ = nullptr;
};

}  // namespace VKLiveWbss
