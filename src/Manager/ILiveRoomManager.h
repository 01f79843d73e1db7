// The live-room controller as the login road uses it: open the main window with its live list, open a room, and
// re-apply every window's access rules.
//
// Threads: UI thread only; completions run there.
#pragma once

#include <functional>
#include <string>

class ILiveRoomManager {
public:
    // (code, text): code 0 is success.
    using ResultCallback = std::function<void(int, const std::string&)>;

    virtual ~ILiveRoomManager() = default;

    // Opens the main window (creating it when missing), shows the live list and fills the user area.
    virtual void ShowMainWnd() = 0;
    // Opens the room `roomId`. When `mainWndReady` is false the main window is first created hidden and prepared as
    // ShowMainWnd does, without the live list; `tokenLaunch` passes on to the room entry. `done` runs once.
    virtual void OpenLiveRoom(const std::string& roomId, const std::string& extra, bool mainWndReady, bool tokenLaunch,
                              ResultCallback done) = 0;
    // Sends every registered window notice 0 with the controller's access token, re-applying all access rules.
    virtual void RefreshAcl() = 0;
};
