// The ask-wall manager as the main window uses it.
//
// Threads: UI thread only.
#pragma once

class IImQueManager {
public:
    virtual ~IImQueManager() = default;
    // Opens the ask wall and refreshes it; `onWallOnly` shows only the questions put on the wall.
    virtual void QueryImQue(bool onWallOnly) = 0;
};
