// What a feature of the live room reaches of the controller that owns it: the room's services, the main window's
// views and the sibling features. The controller implements it; a test of one feature implements it with doubles.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <source_location>
#include <string>

#include "Manager/LiveRoomTypes.h"
#include "UI/View/IRoomView.h"

class ChatRoomDetail;
class IRoomEntry;
class MainSettingWnd;
class PreviewDialog;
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

    // Features
    virtual IRoomEntry& Entry() = 0;

    // Needed by RoomEntry
    // The access rules the list and the entry ask (those of IAclToken).
    virtual int IsFerrand() = 0;
    virtual int IsCompanyLimit() = 0;
    // Whether the current room's page was filled by an entry (the leave clears it).
    virtual bool RoomEntered() const = 0;
    virtual void SetRoomEntered(bool entered) = 0;
    // A leave runs; the own devices are being opened; an application to go on air waits; the speed test runs.
    virtual bool IsPausing() const = 0;
    virtual bool IsOpeningDevices() const = 0;
    virtual bool IsApplyPending() const = 0;
    virtual void ClearApplyPending() = 0;
    virtual bool IsSpeedTesting() const = 0;
    // A new entry starts with the push-stream form of the courseware share.
    virtual void ResetDocShareMode() = 0;
    // The settings window and the preview dialog (null when closed), which other flows draw into and close.
    virtual MainSettingWnd* SettingWnd() const = 0;
    virtual void SetSettingWnd(MainSettingWnd* wnd) = 0;
    virtual PreviewDialog* PreviewDlg() const = 0;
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

protected:
    ~IRoomHost() = default;
};
