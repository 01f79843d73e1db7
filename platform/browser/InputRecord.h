// One input event as the browser host was sent it, kept for tests (test::Inputs).
// Value type; safe on any thread.
#pragma once

#include "browser/BrowserTypes.h"

namespace browser {

struct InputRecord {
    enum class Kind { MouseMove, MouseClick, MouseWheel, Key, Focus, CaptureLost };
    Kind kind = Kind::MouseMove;
    MouseEvent mouse;
    bool mouseLeave = false;
    MouseButtonType button = MBT_LEFT;
    bool mouseUp = false;
    int clickCount = 0;
    int deltaX = 0;
    int deltaY = 0;
    KeyEvent key;
    bool focus = false;
};

}  // namespace browser
