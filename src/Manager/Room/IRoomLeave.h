// The room's ways out as windows and sibling features reach them: the one leave sequence every exit runs, leaving
// and ending a live, the user's own stop of play, the room's secondary windows closed, and quitting the client.
//
// Threads: UI thread only; completions run there, each once.
#pragma once

#include <functional>
#include <string>

#include "Service/ChatRoom/LiveRoomTypes.h"

class IRoomLeave {
public:
    // (code, text): code 0 is success.
    using ResultCallback = std::function<void(int, const std::string&)>;

    // Leaves the room after the user's confirmation; nothing while another operation runs.
    virtual void PauseLiveRoom(ResultCallback done) = 0;
    // Ends the room's live and leaves it after the confirmation; (1, "") at once while busy or without a room.
    virtual void EndLive(ResultCallback done) = 0;
    // Ends the client after the confirmation (the rating first when due), leaving an open room first.
    virtual void Quit() = 0;
    // Ends the user's own broadcast, seat, raised hand or group speech; `ask` confirms an anchor's stop first.
    virtual void StopPlaySelf(bool ask, ResultCallback done) = 0;
    // The anchor's own stop; a second call while one runs answers (1, "") at once.
    virtual void AnchorStopPlayLocal(ResultCallback done, PauseReason reason) = 0;
    // The one leave sequence of every way out of a room; its report is posted to the UI thread. A second call while
    // one runs answers (1, "") at once.
    virtual void PauseLiveRoomInner(ResultCallback done, PauseReason reason) = 0;
    // Own play: ends the user's broadcast, seat, raised hand or group speech, whichever applies.
    virtual void StopPlaySelfInner(ResultCallback done, PauseReason reason) = 0;
    // Closes the room's secondary windows: those of a stop of play, and for `leave` those of the room too.
    virtual void CloseWindows(bool leave) = 0;
    // Whether the leave sequence runs now.
    virtual bool IsPausing() const = 0;

protected:
    ~IRoomLeave() = default;
};
