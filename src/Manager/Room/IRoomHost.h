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
class IMicLinkView;
class IRoomMicLink;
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
    virtual IRoomMicLink& MicLink() = 0;

    // Needed by RoomMicLink
    // The main window's mic-link view; null while the main window does not exist.
    virtual IMicLinkView* MicLinkView() const = 0;
    // The display name of a room role (MemberIdentity) that signs the staff's notices; "观众" for any other.
    virtual const char* RoleName(int identity) const = 0;
    // True when a running group discussion blocks the action (the tip was shown).
    virtual bool CheckGroupDiscussBlocking() = 0;
    // Hands `done` the local file of the avatar at `url` (the default picture when it fails), on the UI thread while
    // the controller lives.
    virtual void DownloadAvatar(const std::string& url, std::function<void(const std::string&)> done) = 0;
    // The user's own devices: answers 0, -2 (no microphone list) or -1 (no camera list); `what` 1 also checks the
    // cameras.
    virtual void CheckDevicesList(int what, std::function<void(int, const std::string&)> done) = 0;
    // Closes what the flags name (0x40 microphone, 0x01 camera, ...); answers the first failing code (or 0).
    virtual void CloseDevices(int flags, std::function<void(int, const std::string&)> done) = 0;
    // Shows `text` in a one-button box from a posted task, then calls `followUp` with (0, "").
    virtual void ShowFailureBox(const std::wstring& text, std::function<void(int, const std::string&)> followUp) = 0;
    // Ends the user's own broadcast, seat, raised hand or group speech, whichever applies.
    virtual void StopPlaySelfInner(std::function<void(int, const std::string&)> done, PauseReason reason) = 0;
    // The guest's connection kind (ConnectType) the next device opening follows; -1 when none was chosen.
    virtual void SetGroupStatus(int status) = 0;
    // On-stage requests were switched off: no application to go on air is pending any more.
    virtual void ClearApplyPending() = 0;

protected:
    ~IRoomHost() = default;
};
