// The mouse cursor drawn into a capture: queried once per frame and, while it shows, copied and blended into the
// captured bitmap where the capture places it.
//
// Threads: owned by one capture record; libobs orders the calls for one source.
#pragma once

#include <functional>

#include "win/CursorImage.h"

namespace win_capture {

class CaptureCursor {
public:
    // Where to draw, given the cursor's position less its hotspot.
    using Place = std::function<win::POINT(long x, long y)>;

    // Queries the cursor; when the query succeeds and it shows, draws a copy of it into `dc` at `place`'s answer.
    void Draw(win::HDC dc, const Place& place);
    bool Shown() const { return shown_; }
    const win::CURSORINFO& Info() const { return info_; }

private:
    bool shown_ = false;
    win::CURSORINFO info_;
};

}  // namespace win_capture
