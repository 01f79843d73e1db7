// The window picker: the user points at the window to share ("layout:capture_wnd").
// So far its frame and its start callback: the controller finds it by class in the window registry, shows it with
// the callback that takes the chosen window, and closes it with the share or the room. The pointing itself is not
// built yet; until it is, the stored callback is answered by whoever takes it (TakeStartCallback).
//
// Threads: UI thread only.
#pragma once

#include <functional>

#include "UI/RoomWnd.h"

class CaptureWindowWnd : public RoomWnd {
public:
    // The chosen window (start), or null (cancel); called at most once per Show.
    using StartCallback = std::function<void(win::HWND)>;

    CaptureWindowWnd();

    // Owned by and centred on the main window; hidden.
    static CaptureWindowWnd* CreateWnd() { return MakeRoomWnd<CaptureWindowWnd>(); }

    // Keeps `onStart` (replacing one not answered yet), brings the window to the top and shows it.
    void Show(StartCallback onStart);
    // Hands out the stored start callback and forgets it (empty when none waits).
    StartCallback TakeStartCallback();

private:
    StartCallback onStart_;
};
