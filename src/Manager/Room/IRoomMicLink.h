// The mic-link of the live room as windows and the room's other features reach it: a viewer's hand, the presenter's
// hand-raising switch and hand-up window, ending a link, the roll call and the random call, and the group
// discussion's remote-stream operations.
//
// Threads: UI thread only; completions run there, each once when its operation ends.
#pragma once

#include <functional>
#include <string>

#include "Service/ChatRoom/LiveRoomTypes.h"
#include "Service/ChatRoom/PreparePlayUser.h"

class IRoomMicLink {
public:
    // (code, text): code 0 is success.
    using ResultCallback = std::function<void(int, const std::string&)>;

    // Raises (true) or takes back the user's hand; `done` gets (0, "") or (1 or the platform's code, "").
    virtual void RaiseHandleViewer(bool raise) = 0;
    virtual void RaiseHandleViewer(bool raise, ResultCallback done) = 0;
    // The presenter's or an assistant's switch that lets viewers raise a hand in the current room.
    virtual void OpenRaiseHand(ResultCallback done) = 0;
    virtual void CloseRaiseHand(ResultCallback done) = 0;
    // The presenter's hand-up window: the hand-raisers, their invitation and the switch.
    virtual void OpenGuestHandupWnd() = 0;
    // Ends the mic-link of the seated viewer `userId` after the user confirmed.
    virtual void StopLinkMic(const std::string& userId, ResultCallback done) = 0;
    // The guest's own end of a mic-link: takes the seat down on the platform and closes microphone and camera.
    virtual void ViewerStopPlayLocal(const std::string& roomId, PreparePlayUser seat, ResultCallback done,
                                     PauseReason reason) = 0;
    // The presenter's random call and roll call.
    virtual void AnchorRandCall() = 0;
    virtual void AnchorRollCall() = 0;
    // The presenter's play or the room ended: a roll-call pick may be made again.
    virtual void EndCallPick() = 0;
    // Closes every remote stream; then, when the user presents, stops the user's own play before completing.
    virtual void CloseAllRemoteStream(ResultCallback done) = 0;
    // Asks the audio/video service for the room's pull streams; answers (0, "") once it asked.
    virtual void GetRoomPullStreams(ResultCallback done) = 0;

protected:
    ~IRoomMicLink() = default;
};
