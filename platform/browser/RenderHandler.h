// Off-screen painting of a windowless browser: the view's rectangle and the painted pixels.
// Pump thread only (called inside DoMessageLoopWork).
#pragma once

#include <memory>
#include <vector>

#include "browser/BrowserTypes.h"

namespace browser {

class Browser;

class RenderHandler {
public:
    virtual ~RenderHandler() = default;
    // The view's rectangle in its parent's coordinates; false when there is none (nothing is painted then).
    virtual bool GetViewRect(std::shared_ptr<Browser> browser, Rect& rect) = 0;
    virtual bool GetRootScreenRect(std::shared_ptr<Browser>, Rect&) { return false; }
    virtual bool GetScreenPoint(std::shared_ptr<Browser>, int, int, int&, int&) { return false; }
    // `buffer` holds width x height pixels, 4 bytes each (blue, green, red, alpha; colours premultiplied by alpha),
    // rows without padding. During a resize it may still have the former size.
    virtual void OnPaint(std::shared_ptr<Browser> browser, PaintElementType type, const std::vector<Rect>& dirtyRects,
                         const void* buffer, int width, int height) = 0;
};

}  // namespace browser
