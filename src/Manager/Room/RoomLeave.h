// The room's ways out: the one leave sequence every exit runs (each step waited on at most the leave step limit),
// leaving and ending a live, the user's own stop of play, closing the room's secondary windows, quitting the client,
// and the exits the user did not choose (signed in elsewhere, the media connection lost, a chosen device unplugged,
// the play check giving up, the administrator's end), each of which leaves and then tells the user.
//
// Threads: UI thread only (checked in debug builds).
#pragma once

#include <cstdint>
#include <string>

#include "Manager/Room/IRoomLeave.h"
#include "Service/AV/AVTypes.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class IRoomHost;
class ViewerSpeechInfo;

class RoomLeave : public IRoomLeave {
public:
    // The time limit of each step the leave sequence waits on (ms); a step not answered by then counts as (-1,
    // "timeout").
    static constexpr const char* kLeaveStepWaitKey = "room.leaveStepWaitMs";
    static constexpr int kDefaultLeaveStepWaitMs = 15000;
    // How long a forced offline waits for a busy controller before it leaves anyway (ms).
    static constexpr const char* kKickOutWaitKey = "room.kickOutWaitMs";
    static constexpr int kDefaultKickOutWaitMs = 60000;

    explicit RoomLeave(IRoomHost& host);
    RoomLeave(const RoomLeave&) = delete;
    RoomLeave& operator=(const RoomLeave&) = delete;
    ~RoomLeave();

    // The controller's UnLoad: a waiting retry of a forced offline is dropped.
    void UnLoad();

    // IRoomLeave.
    void PauseLiveRoom(ResultCallback done) override;
    void EndLive(ResultCallback done) override;
    void Quit() override;
    void StopPlaySelf(bool ask, ResultCallback done) override;
    void AnchorStopPlayLocal(ResultCallback done, PauseReason reason) override;
    void PauseLiveRoomInner(ResultCallback done, PauseReason reason) override;
    void StopPlaySelfInner(ResultCallback done, PauseReason reason) override;
    void CloseWindows(bool leave) override;
    bool IsPausing() const override { return m_bPausing; }

    // Event handlers (bound by the controller). Forced exits: signed in elsewhere (the leave waits in 3 s steps while
    // the controller is busy, at most the kick-out wait), the media connection lost, the chosen camera or microphone
    // removed, the play check giving up, the administrator's end.
    void OnForceOffline();
    void OnAvDisconnect(int code, std::string message);
    void OnCameraListChanged(const AVDeviceInfo& device, AVDeviceState was, AVDeviceState now);
    void OnMicListChanged(const AVDeviceInfo& device, AVDeviceState was, AVDeviceState now);
    void OnSelfAnchorMismatch(PlayCheckReason why);
    void OnLiveEndedByAdmin(std::string roomId);

private:
    friend class LiveRoomManagerTestPeer;

    // `done` wrapped so that it is answered once: by the step, or with (-1, "timeout") after the leave step limit.
    ResultCallback LeaveStepLimit(const char* step, ResultCallback done);
    void StopGroupSpeech(const std::string& roomId, const ViewerSpeechInfo& speech, ResultCallback done);
    // Submits the exam in progress of every open exam page.
    void SubmitOpenExams();
    // Quitting after the confirmation and the leave: hides the main window, exits and stops the media side, lets
    // the SDK go and ends the application's loop.
    void InnerQuit();
    void TryLeaveRoomOnKickOut();
    // The id of the chosen device under the setting `key` ("" when none).
    std::string ChosenDevice(const char* key) const;

    IRoomHost& host_;
    base::ThreadChecker thread_;

    bool m_bPausing = false;
    bool m_bAnchorStopping = false;
    bool m_bStopPlaySelfBusy = false;
    bool m_bAvDisconnecting = false;
    uint64_t m_kickOutTimer = 0;
    uint64_t m_kickOutSince = 0;  // the clock's ms when a forced offline first found the controller busy
    base::WeakToken alive_;       // last: completions check it before touching the object
};
