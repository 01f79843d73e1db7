// The live list and the way into a room, as the windows and the room's other features reach them: the list page, the
// entry from a tile or by pass code, the platform's pages, the full-screen viewer and the device windows before a live.
//
// Threads: UI thread only; completions run there, each once when its operation ends.
#pragma once

#include <functional>
#include <string>

#include "UI/View/EnterRoomParam.h"

class DataCheckRecret;

class IRoomEntry {
public:
    // (code, text): code 0 is success.
    using ResultCallback = std::function<void(int, const std::string&)>;

    // Returns to the live list (leaving an open room) and loads its page `page` of `size` rooms. `done` is never
    // called.
    virtual void ShowLiveList(int page, int size, ResultCallback done) = 0;
    // Enters the room of `param` (a secret room with the role check's answer `secret`, else null). `done` runs once:
    // 0 entered (also for a room refused after entry, whose box was shown), 13 while a leave runs, 10 while another
    // entry, a room or the settings window is there, 11 while an entry the user started is under way, -1000 the quiz
    // fee declined, else the failing step's code after its box and the leave.
    virtual void EnterRoom(const EnterRoomParam& param, DataCheckRecret* secret, ResultCallback done) = 0;
    // Opens the room `roomId` with its pass code. When `mainWndReady` is false the main window is first created
    // hidden and prepared as ShowMainWnd does, without the live list. `done` runs once, first; then a failure ends
    // the application when `quitOnFailure` is set, else returns to the live list.
    virtual void OpenLiveRoom(const std::string& roomId, const std::string& passCode, bool mainWndReady,
                              bool quitOnFailure, ResultCallback done) = 0;
    // Whether an entry the user started is under way: set when EnterRoom starts, until EndEntering or the end of the
    // pass-code road.
    virtual bool IsEnteringRoom() const = 0;
    // The main window is done with the user's entry: its answer arrived, the user went back to the list or the home
    // page shows.
    virtual void EndEntering() = 0;

    virtual void OpenSchoolProtoPage() = 0;
    virtual void OpenTesseraProtoPage() = 0;
    virtual void OpenLiveProtoPage() = 0;
    virtual void OpenFullScreenViewer() = 0;

    // The device settings window, outside a room only.
    virtual void OpenSettingWnd() = 0;
    // Opens the camera and shows the preview; `done` gets the user's decision (kind non-zero: applying for the
    // microphone), 10 while a preview already shows, 1 when the camera did not open.
    virtual void PrepareOnLive(int kind, ResultCallback done) = 0;

protected:
    ~IRoomEntry() = default;
};
