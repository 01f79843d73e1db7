// Where the room's controllers find the main window as their view. The program's entry layer defines these
// (Entry/RoomViewFactory.cpp), the one place that names the window's class; the window registry keeps the window.
//
// Threads: UI thread only.
#pragma once

class IRoomView;
class IWndManager;

namespace roomview {
// The main window, made, registered and shown when missing; null when it could not be made or `registry` is null.
IRoomView* GetOrCreate(IWndManager* registry);
// The main window when it is registered, else null.
IRoomView* Find(IWndManager* registry);
}  // namespace roomview
