// What a feature of the live room reaches of the controller that owns it: the room's services, the main window's
// views and the sibling features. The controller implements it; a test of one feature implements it with doubles.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <source_location>
#include <string>

#include "Service/ChatRoom/LiveRoomTypes.h"
#include "Service/ChatRoom/PreparePlayUser.h"
#include "UI/View/IRoomView.h"

class AssistantWnd;
class ChatRoomDetail;
class IRoomCommerce;
class IRoomExams;
class IRoomMembers;
class ILeaveView;
class IRoomDevices;
class IRoomLeave;
class MainSettingWnd;
class PreviewDialog;
class IRoomOnAir;
class IRoomPicture;
class MyMsgBox;
class IRoomEntry;
class IMicLinkView;
class IRoomMicLink;
class IRoomCourseware;
class IRoomShares;
struct RoomServices;

class IRoomHost {
public:
    // The services, valid between the controller's Load and UnLoad (every pointer null outside them).
    virtual const RoomServices& Services() const = 0;
    // The main window's views; null while the main window does not exist.
    virtual IRoomView* View() const = 0;

    // The room open now (null when none); roles, presenter and modes are read from it each time.
    virtual ChatRoomDetail* CurRoom() const = 0;
    // The current presenter's id ("" when nobody presents).
    virtual std::string LiveAnchorId(const ChatRoomDetail& room) const = 0;
    // The signed-in user's id ("" when nobody is signed in).
    virtual std::string SelfId() const = 0;
    // Whether the user watches the current room as a plain viewer (no staff role, no answer duty).
    virtual bool IsPlainViewer() const = 0;

    // The room's one busy gate: set while an entry, a leave, a share or another step that must run alone is under
    // way; a step that finds it set does not start.
    virtual bool IsBusy() const = 0;
    virtual void SetBusy(bool busy) = 0;

    // Posts `task` to the UI thread (runs it at once when no thread service is loaded).
    virtual void PostUi(std::function<void()> task, std::source_location from = std::source_location::current()) = 0;

    // The sibling features.
    virtual IRoomEntry& Entry() = 0;
    virtual IRoomOnAir& OnAir() = 0;
    virtual IRoomPicture& Picture() = 0;
    virtual IRoomMicLink& MicLink() = 0;
    virtual IRoomDevices& Devices() = 0;
    virtual IRoomLeave& Leave() = 0;
    virtual IRoomShares& Shares() = 0;
    virtual IRoomCourseware& Courseware() = 0;
    virtual IRoomCommerce& Commerce() = 0;
    virtual IRoomExams& Exams() = 0;
    virtual IRoomMembers& Members() = 0;

    // Needed by RoomCommerce
    // Whether the room's leave sequence runs now.
    virtual bool IsPausing() const = 0;
    // Leaves the room through the one leave sequence for `reason`; `done` runs once when it ended.
    virtual void PauseRoom(std::function<void(int, const std::string&)> done, PauseReason reason) = 0;

    // Needed by RoomExams: the exams and questionnaires the viewer has not done yet (0 for any other role).
    virtual int UndoExamCount() = 0;
    virtual int UndoQueCount() = 0;
    // Needed by RoomMembers: the assistant's open window (null when closed); whether the user's own leave runs; the
    // room's windows closed (`leave`: the room is being left); the leave of a room the user was removed from, `done`
    // answered once; the access rules and the courseware button applied again; the edition with the platform's
    // upload of announcements; the display name of a room role (MemberIdentity) that signs the staff's notices.
    virtual AssistantWnd* AssistantWindow() const = 0;
    virtual void CloseRoomWindows(bool leave) = 0;
    virtual void LeaveRemovedRoom(std::function<void(int, const std::string&)> done) = 0;
    virtual void RefreshAcl() = 0;
    virtual void RefreshCoursewareButton() = 0;
    virtual int IsFerrand() = 0;
    virtual const char* RoleNameOf(int identity) const = 0;
    // Needed by RoomLeave
    // What the leave sequence sees of the main window; null while the main window does not exist.
    virtual ILeaveView* LeaveView() const = 0;
    // Whether a media-file share runs, and whether its file is pushed.
    virtual void SetMediaSharing(bool sharing) = 0;
    virtual void SetPushMedia(bool push) = 0;
    // The microphone gets its saved volume back unless the user set one.
    virtual void RestoreMicVolume() = 0;
    // Mic-link, guest side: takes the own seat down on the platform and closes microphone and camera.
    virtual void ViewerStopPlayLocal(const std::string& roomId, PreparePlayUser seat,
                                     std::function<void(int, const std::string&)> done, PauseReason reason) = 0;
    // The left room forgotten by entry, stage and indicators: not entered, the processor monitor and a pending
    // application to go on air ended, the pull-stream quality reset.
    virtual void ForgetRoomOnLeave() = 0;
    // A running roll or random call ends with the room.
    virtual void EndCallNameRun() = 0;
    // Closing the room's windows: a flow waiting in the confirmation box sees a refusal; the luck draw's count-down,
    // button and prize window; the pre-live preview; the courseware manager.
    virtual void CancelConfirmBox() = 0;
    virtual void CloseLuckDraw() = 0;
    virtual void ClosePreviewDlg() = 0;
    virtual void CloseCoursewareMgr() = 0;
    // Rating: whether `room` still waits for the user's rating; whether leaving it now offers the rating; the modal
    // rating dialog.
    virtual bool IsRatingOwed(const ChatRoomDetail& room) const = 0;
    virtual bool IsRatingDue(const ChatRoomDetail& room) const = 0;
    virtual void ShowRateDialog(ChatRoomDetail* room) = 0;
    // Shows `text` in the controller's reusable one-button box, owned by the main window.
    virtual void ShowReusableBox(const std::wstring& text) = 0;
    // The device-settings window, null when closed.
    virtual MainSettingWnd* SettingWnd() const = 0;
    // Needed by RoomDevices
    // The group status the user's own devices open for (0: the camera may stay hidden).
    virtual int GroupStatus() const = 0;
    // Whether the courseware manager is open (it keeps a shared document).
    virtual bool HasCoursewareWnd() const = 0;
    // The pre-live preview, null when closed.
    virtual PreviewDialog* PreviewDlg() const = 0;
    // Needed by RoomOnAir
    // The preview of the devices before going on air (`kind` 0 taking the stage, 1 applying for it).
    virtual void PrepareOnLive(int kind, std::function<void(int, const std::string&)> done) = 0;
    // The own devices: the list check, the open (then the camera push) and the close, by the controller's flags.
    virtual void CheckDevicesList(int what, std::function<void(int, const std::string&)> done) = 0;
    virtual void OpenDevices(int flags, std::function<void(int, const std::string&)> done) = 0;
    virtual void CloseDevices(int flags, std::function<void(int, const std::string&)> done) = 0;
    // The failure box of an open of the own devices that ended with `code`, shown from a posted task.
    virtual void ShowDeviceFailureBox(int code) = 0;
    virtual void ShowFailureBox(const std::wstring& text, std::function<void(int, const std::string&)> followUp) = 0;
    virtual void PauseLiveRoomInner(std::function<void(int, const std::string&)> done, PauseReason reason) = 0;
    virtual void StopPlaySelf(bool ask, std::function<void(int, const std::string&)> done) = 0;
    virtual void CloseWindows(bool leave) = 0;
    virtual bool CheckGroupDiscussBlocking() = 0;
    // The microphone gets its saved volume back unless the user set one (`logged`: the saved volume is logged).
    virtual void RestoreMicVolume(bool logged) = 0;
    // The group discussion's connection and a running call of names end with the own play; the treasure box's kind
    // and the chosen pull quality with the live.
    virtual void ResetGroupStatus() = 0;
    virtual void ClearCallNameRunning() = 0;
    virtual void ResetGoldBoxType() = 0;
    virtual void EnableCoursewareStartShow(bool enable) = 0;
    // The pre-live preview while it is open, else null.
    virtual PreviewDialog* OpenPreview() const = 0;
    // The controller's reusable boxes: the confirmation box (null before the main window is shown) and the notice
    // box (made on demand with `create`, else null when there is none).
    virtual MyMsgBox* ConfirmBox() const = 0;
    virtual MyMsgBox* NoticeBox(bool create) = 0;
    virtual void OnSignInSwitched(const std::string& roomId, bool open) = 0;
    virtual void DownloadAvatar(const std::string& url, std::function<void(const std::string&)> done) = 0;
    virtual void OpenQuestionnairePage(const std::string& queId, const std::string& title) = 0;
    virtual void OpenExamPageNoCallback(const std::string& examId, const std::string& examName) = 0;
    // Needed by RoomPicture
    // The share stops a seat that could not be taken undoes.
    virtual void ShareOff(std::function<void(int, const std::string&)> done) = 0;
    virtual void ShareWhiteBoardOff(std::function<void(int, const std::string&)> done) = 0;
    virtual void ShareMediaFileOff(std::function<void(int, const std::string&)> done) = 0;
    virtual void ShowShareBox(const wchar_t* text) = 0;
    // 1 while a document is presented as pictures, 0 as a push stream.
    virtual int DocShareMode() const = 0;
    // The media share's 500 ms progress timer: position and slider of the main window.
    virtual void StartMediaTimer() = 0;
    virtual void StopMediaTimer() = 0;
    virtual void StopPlaySelfInner(std::function<void(int, const std::string&)> done, PauseReason reason) = 0;
    virtual void StopLinkMic(const std::string& userId, std::function<void(int, const std::string&)> done) = 0;
    virtual void OpenLiveRoom(const std::string& roomId, const std::string& passCode, bool mainWndReady,
                              bool quitOnFailure, std::function<void(int, const std::string&)> done) = 0;
    // Reached by the room entry: the remote streams held until the media room is entered, and the processor-use
    // indicator an anchor's entry starts (both the picture's).
    virtual void OpenHeldRemoteStreams() = 0;
    virtual void StartCpuMonitor() = 0;
    // Needed by RoomEntry
    // The access rules the list and the entry ask (those of IAclToken).
    virtual int IsCompanyLimit() = 0;
    // Whether the current room's page was filled by an entry (the leave clears it).
    virtual bool RoomEntered() const = 0;
    virtual void SetRoomEntered(bool entered) = 0;
    // A leave runs; the own devices are being opened; an application to go on air waits; the speed test runs.
    virtual bool IsOpeningDevices() const = 0;
    virtual bool IsApplyPending() const = 0;
    virtual void ClearApplyPending() = 0;
    virtual bool IsSpeedTesting() const = 0;
    // A new entry starts with the push-stream form of the courseware share.
    virtual void ResetDocShareMode() = 0;
    // The settings window and the preview dialog (null when closed), which other flows draw into and close.
    virtual void SetSettingWnd(MainSettingWnd* wnd) = 0;
    virtual void SetPreviewDlg(PreviewDialog* dlg) = 0;
    // The preview's device flags and its network answer, from the speed test.
    virtual unsigned PreviewDeviceFlags() const = 0;
    virtual std::function<void(int)> PreviewNetworkAnswer() = 0;
    // Shows the rating dialog of `room` when its rating is due (before the list leaves the room).
    virtual void OfferRatingBeforeLeave(ChatRoomDetail& room) = 0;
    // The one leave sequence; the end of the user's own play.
    virtual void LeaveRoom(std::function<void(int, const std::string&)> done, PauseReason reason) = 0;
    virtual void StopOwnPlay(std::function<void(int, const std::string&)> done, PauseReason reason) = 0;
    // Shows `text` in a one-button box from a posted task, then calls `followUp` with (0, "").
    virtual void ShowFailureBoxThen(const std::wstring& text,
                                    std::function<void(int, const std::string&)> followUp) = 0;
    // The real-name check of the room entered (only when the room requires it, for `onlyWhenRequired`).
    virtual void CheckRealNameVerify(std::function<void(int, const std::string&)> done, bool onlyWhenRequired) = 0;
    // The entry's success step: the streams announced while the media room was entered; the anchor's CPU monitor.
    virtual void OpenHeldStreams() = 0;
    virtual void StartCpuWatch() = 0;
    // The main window made (or found) hidden and prepared as ShowMainWnd does, without the home page and the list.
    virtual void PrepareHiddenMainWnd() = 0;
    // Needed by RoomMicLink
    // The main window's mic-link view; null while the main window does not exist.
    virtual IMicLinkView* MicLinkView() const = 0;
    // The display name of a room role (MemberIdentity) that signs the staff's notices; "观众" for any other.
    virtual const char* RoleName(int identity) const = 0;
    // True when a running group discussion blocks the action (the tip was shown).
    // Hands `done` the local file of the avatar at `url` (the default picture when it fails), on the UI thread while
    // the controller lives.
    // The user's own devices: answers 0, -2 (no microphone list) or -1 (no camera list); `what` 1 also checks the
    // cameras.
    // Closes what the flags name (0x40 microphone, 0x01 camera, ...); answers the first failing code (or 0).
    // Ends the user's own broadcast, seat, raised hand or group speech, whichever applies.
    // The guest's connection kind (ConnectType) the next device opening follows; -1 when none was chosen.
    virtual void SetGroupStatus(int status) = 0;
    // On-stage requests were switched off: no application to go on air is pending any more.
    // Needed by RoomShares
    // True when a running group discussion blocks the action (the controller showed its tip).

protected:
    ~IRoomHost() = default;
};
