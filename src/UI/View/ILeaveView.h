// What the room's leave sequence, its forced exits and the quit see of the main window: the owner of their boxes,
// the pages and toolbar state they reset, and the window hidden on quit. The main window implements it.
//
// Threads: UI thread only.
#pragma once

#include "win/Message.h"

class ILeaveView {
public:
    // The window that owns the boxes shown over the main window, and the one that owns its dialogs.
    virtual win::HWND GetHwnd() const = 0;
    virtual win::HWND GetDialogOwner() = 0;
    // Shows or hides the main window (SW_ values).
    virtual bool ShowWindow(int cmd) = 0;
    // The live list instead of the room page.
    virtual void ShowHomePage() = 0;
    // Stops the count-down shown before an own live starts.
    virtual void CancelDownCount() = 0;
    // Scrolls the room's toolbar back to its start.
    virtual void ResetToolScroll() = 0;
    virtual void SetMicTipVisible(bool visible) = 0;
    // Closes the dialogs the room page opened, and drops the room's extras from the big view.
    virtual void CloseRoomDialogs() = 0;
    virtual void ClearRoomExtras() = 0;

protected:
    ~ILeaveView() = default;
};
