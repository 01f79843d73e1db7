// The audio/video service's system accompaniment: music beside the microphone, opened through the current device
// manager after the player program the presenter chose has been started. The player is started as that one program
// file with only its own path as argument (no shell, nothing built from other input); the service keeps no handle of
// it, so closing the accompaniment leaves it running.
#include <cstdint>

#include "Module/InvokeResult.h"
#include "Service/AV/AVFirstAnswer.h"
#include "Service/AV/AVService.h"
#include "Util/Log.h"
#include "win/PathFileExists.h"
#include "win/ShellExecute.h"
#include "win/WindowState.h"

namespace {

constexpr char kTag[] = "AVService";
constexpr char kLogOpenEnter[] = "m_rmState = %s";
constexpr char kLogPlayerPath[] = "player_path = %s";
constexpr char kLogAudioPath[] = "audio_file_path = %s";
constexpr char kLogLaunch[] = "launch player = %s, started = %d, LastError = %u";
constexpr char kLogOpenDispatch[] = "OpenAppAccompany|Dispatch. m_pCurDeviceMgr = %s, m_rmState = %s";
constexpr char kLogOpenAnswer[] = "OpenAppAccompany|Dispatch|cbProxy. m_pCurDeviceMgr = %s, code = %d, msg = %s";
constexpr char kLogCloseEnter[] = "CloseAccompany m_rmState = %s";
constexpr char kLogCloseDispatch[] = "CloseAccompany|Dispatch. m_pCurDeviceMgr = %s, m_rmState = %s";
constexpr char kLogCloseAnswer[] = "CloseAccompany|Dispatch|cbProxy. code = %d, msg = %s";

constexpr char kTextNotEntered[] = "room is not entered";
constexpr char kTextAlreadyOpen[] = "already system open";
constexpr char kTextOpenBlocking[] = "open accompany blocking";
constexpr char kTextPlayerMissing[] = "player application not existed";
constexpr char kTextAudioMissing[] = "audio file not existed";
constexpr char kTextLaunchFailed[] = "launch process failed";
constexpr char kTextCloseBlocking[] = "close accompany is blocking";
constexpr char kTextAlreadyClosed[] = "accompany already closed";
constexpr char kVerbOpen[] = "open";

// Answered to a call refused because accompanyState_ is kAccompanyBlocking. Being distinct from
// -1, it lets a caller tell "busy, try later" from a real failure.
constexpr int kBlocking = -9999;
// accompanyState_ moves between these three values. An open that succeeds goes 0, -1, 64 and a
// close that succeeds goes 64, -1, 0; a failed one returns to the value it started from.
constexpr int kAccompanyOpen = 64;
constexpr int kAccompanyBlocking = -1;
constexpr int kAccompanyClosed = 0;

}  // namespace

void AVService::OpenAppAccompany(std::string playerPath, std::string audioFilePath, ResultCallback done) {
    VKLOG_INFO(kTag, kLogOpenEnter, RoomStateName(rmState_.load()));
    // The refusals run before anything is started or changed, so each of these early returns
    // leaves accompanyState_ as it was.
    if (rmState_.load() != AV_ROOM_ENTER_OK) {
        InvokeResult(done, -1, kTextNotEntered);
        return;
    }
    // A repeated open counts as success but starts no second player and raises no OnDeviceOpened.
    if (accompanyState_ == kAccompanyOpen) {
        InvokeResult(done, 0, kTextAlreadyOpen);
        return;
    }
    if (accompanyState_ == kAccompanyBlocking) {
        InvokeResult(done, kBlocking, kTextOpenBlocking);
        return;
    }
    VKLOG_INFO(kTag, kLogPlayerPath, playerPath.c_str());
    if (!win::PathFileExistsW(playerPath)) {
        InvokeResult(done, -1, kTextPlayerMissing);
        return;
    }
    VKLOG_INFO(kTag, kLogAudioPath, audioFilePath.c_str());
    // An empty audio path is allowed and skips the test. A path that is given but missing stops
    // the call before the player is started.
    if (!audioFilePath.empty() && !win::PathFileExistsW(audioFilePath)) {
        InvokeResult(done, -1, kTextAudioMissing);
        return;
    }
    // The audio file is only tested: the player is started with its own path as its only argument.
    const bool started = win::ShellExecute(kVerbOpen, playerPath, win::SW_SHOWNORMAL);
    // The error must be read before the log call below, since later system calls may replace it.
    // After a success the value has no meaning, so 0 is logged.
    const uint32_t error = started ? 0 : win::GetLastError();
    VKLOG_INFO(kTag, kLogLaunch, playerPath.c_str(), started ? 1 : 0, error);
    if (!started) {
        InvokeResult(done, -1, kTextLaunchFailed);
        return;
    }
    // The state turns blocking only after the launch has succeeded, so a failed launch has nothing
    // to roll back. From here on the proxy must be answered, as its UI task is what ends the
    // blocking state here.
    const int last = accompanyState_;
    accompanyState_ = kAccompanyBlocking;
    ResultCallback proxy =
        FirstAnswerOnly("OpenAppAccompany", ResultCallback([this, last, done](int code, std::string text) {
                            // Logged before the next statement moves text away.
                            VKLOG_INFO(kTag, kLogOpenAnswer, DeviceMgrName(curDeviceMgr_.load()), code, text.c_str());
                            PostUi([this, last, done, code, text = std::move(text)] {
                                // Failure puts the earlier state back, for example 0, -1, 0, so a
                                // new open is accepted. The player started above is not stopped,
                                // and that new open starts it again.
                                if (code != 0) {
                                    accompanyState_ = last;
                                    InvokeResult(done, code, text);
                                    return;
                                }
                                // The state is set before the caller is told, so a callback that
                                // calls back into the service already finds the accompaniment
                                // open. The device event follows the result.
                                accompanyState_ = kAccompanyOpen;
                                InvokeResult(done, code, text);
                                OnDeviceOpened(AV_DEV_SYSTEM_ACCOMPANY);
                            });
                        }));
    // The manager receives only the answer callback; neither the player path nor the audio path
    // reaches it.
    OnCurrentManager(
        proxy, [](AVDeviceMgrBase& manager, const ResultCallback& answer) { manager.OpenSystemAccompany(answer); },
        kLogOpenDispatch);
}

// Each try is a new CloseAccompanyOnce that reads the room and accompaniment states afresh. A
// close requested during an open therefore acts on the state in which that open ended.
void AVService::CloseAccompany(ResultCallback done) {
    // Waits, in 50 ms steps, while an accompaniment operation is in flight.
    RetryWhileBlocking([this](ResultCallback once) { CloseAccompanyOnce(std::move(once)); }, std::move(done));
}

// Makes a single attempt: it refuses at once with kBlocking if an operation is in flight,
// otherwise marks the state blocking and lets the manager's answer settle it.
void AVService::CloseAccompanyOnce(ResultCallback done) {
    VKLOG_INFO(kTag, kLogCloseEnter, RoomStateName(rmState_.load()));
    if (rmState_.load() != AV_ROOM_ENTER_OK) {
        InvokeResult(done, -1, kTextNotEntered);
        return;
    }
    if (accompanyState_ == kAccompanyBlocking) {
        InvokeResult(done, kBlocking, kTextCloseBlocking);
        return;
    }
    // Closing twice is harmless to the caller: the answer is 0, the manager is not called and no
    // OnDeviceClosed is raised.
    if (accompanyState_ == kAccompanyClosed) {
        InvokeResult(done, 0, kTextAlreadyClosed);
        return;
    }
    // Of the three values used here only kAccompanyOpen gets this far, so a failed close goes 64,
    // -1, 64 and can be tried again.
    const int last = accompanyState_;
    accompanyState_ = kAccompanyBlocking;
    ResultCallback proxy =
        FirstAnswerOnly("CloseAccompany", ResultCallback([this, last, done](int code, std::string text) {
                            if (code == 0) {
                                VKLOG_INFO(kTag, kLogCloseAnswer, code, text.c_str());
                            } else {
                                VKLOG_ERROR(kTag, kLogCloseAnswer, code, text.c_str());
                            }
                            PostUi([this, last, done, code, text = std::move(text)] {
                                if (code != 0) {
                                    accompanyState_ = last;
                                    InvokeResult(done, code, text);
                                    return;
                                }
                                accompanyState_ = kAccompanyClosed;
                                InvokeResult(done, code, text);
                                OnDeviceClosed(AV_DEV_SYSTEM_ACCOMPANY);
                            });
                        }));
    OnCurrentManager(
        proxy, [](AVDeviceMgrBase& manager, const ResultCallback& answer) { manager.CloseAccompany(answer); },
        kLogCloseDispatch);
}
