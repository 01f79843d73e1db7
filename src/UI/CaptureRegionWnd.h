// The screen-region picker: the user drags the region of the screen to share ("layout:capture_region").
// So far its frame and its start callback: the controller finds it by class in the window registry, shows it with
// the callback that takes the chosen region, and closes it with the share or the room. The dragging itself is not
// built yet; until it is, the stored callback is answered by whoever takes it (TakeStartCallback).
//
// Threads: UI thread only.
#pragma once

#include <functional>

#include "UI/RoomWnd.h"
#include "win/Rect.h"

class CaptureRegionWnd : public RoomWnd {
public:
    // The chosen region in screen pixels (start), or null (cancel); called at most once per Show.
    using StartCallback = std::function<void(const win::RECT*)>;

    CaptureRegionWnd();

    // Owned by and centred on the main window; hidden.
    static CaptureRegionWnd* CreateWnd() { return MakeRoomWnd<CaptureRegionWnd>(); }

    // Keeps `onStart` (replacing one not answered yet), centres the window, brings it to the top and shows it.
    void Show(StartCallback onStart);
    // Hands out the stored start callback and forgets it (empty when none waits).
    StartCallback TakeStartCallback();

private:
    StartCallback onStart_;
};
