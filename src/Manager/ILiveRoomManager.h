// The live-room controller as the login road, the main window and the room's windows use it: the main window and its
// live list, entering, starting, pausing and ending a room, sharing, the room's tools and member actions, volumes,
// video seats and the access rules of every window.
//
// Threads: UI thread only; completions run there, each once when its operation ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Manager/ChatLineKind.h"
#include "Manager/EnterRoomParam.h"
#include "Manager/LiveRoomTypes.h"
#include "Manager/Room/IRoomEntry.h"

class EtsDocItem;
class IRoomCommerce;
class IRoomExams;
class IRoomMembers;
class IRoomDevices;
class IRoomLeave;
class IRoomOnAir;
class IRoomPicture;
class IRoomMicLink;
namespace Im {
class Conversation;
class ImMsg;
}  // namespace Im

class ILiveRoomManager {
public:
    // (code, text): code 0 is success.
    using ResultCallback = std::function<void(int, const std::string&)>;
    // (code, text, the room's server files): the files are released after the call; keep one with AddRef.
    using FileListCallback = std::function<void(int, const std::string&, const std::vector<EtsDocItem*>&)>;

    virtual ~ILiveRoomManager() = default;

    // Slots in the controller's table order.

    // True while an entry, leave, pause, end or share operation of the controller runs.
    virtual bool IsEntering() = 0;
    // Opens the main window (creating it when missing), shows the live list and fills the user area.
    virtual void ShowMainWnd() = 0;
    // Fills the main window's user area from the session.
    virtual void UpdateUserInfo() = 0;
    virtual void ShareDesktop() = 0;
    virtual void ShareDesktopOff(ResultCallback done) = 0;
    virtual void ShareWnd() = 0;
    virtual void ShareWndOff(ResultCallback done) = 0;
    virtual void ShareRegion() = 0;
    virtual void ShareRegionOff(ResultCallback done) = 0;
    virtual void ShareOff(ResultCallback done) = 0;
    virtual void ShareMediaFile(const std::string& path) = 0;
    virtual void ShareMediaFileOff(ResultCallback done) = 0;
    // Command 0 play, 1 pause, 2 seek to `seconds`; false when the command was refused in the media share's state.
    virtual bool ShareMediaControl(int command, int64_t seconds) = 0;
    virtual void ShareMediaProcess(const std::string& exePath) = 0;
    virtual void ShareMediaProcessOff(ResultCallback done) = 0;
    // False stops the media position updates (while the user holds the slider's thumb).
    virtual void SetMediaProgressUpdate(bool update) = 0;
    virtual int GetMicVolume() = 0;
    virtual void SetMicVolume(int value, bool save) = 0;
    virtual int GetSpeakerVolume() = 0;
    virtual void SetSpeakerVolume(int value) = 0;
    // Sends every registered window notice 0 with the controller's access token, re-applying all access rules.
    virtual void RefreshAcl() = 0;
    // Kind 0 push-stream demonstration, 1 picture sharing.
    virtual void StartCoursewareDemo(int kind, ResultCallback done) = 0;
    virtual void OpenCoursewareMgr() = 0;
    virtual void QuerySecretWebFileList(FileListCallback done) = 0;
    // What a line typed into the chat panel with `options` becomes in the current room (the panel sends it so).
    virtual ChatLineKind ChatLineKindFor(const ChatLineOptions& options) = 0;
    // The audio/video service's share state (its bits name the running shares).
    virtual int GetShareState() = 0;
    // True when a running group discussion blocks the action (the controller showed its tip).
    virtual bool CheckGroupDiscussBlocking() = 0;
    virtual void StartUploadCourseware(const std::wstring& path) = 0;
    virtual void DeleteCoursewareFromList(const std::string& docId) = 0;
    virtual void DocNextPage(ResultCallback done) = 0;
    virtual void DocPrevPage(ResultCallback done) = 0;
    virtual void ShareDoc(const std::string& docId) = 0;
    virtual void ShareDocOff(ResultCallback done) = 0;
    virtual void ShareWhiteBoard(ResultCallback done) = 0;
    virtual void ShareWhiteBoardOff(ResultCallback done) = 0;
    virtual void ShareDocBoardOff(ResultCallback done) = 0;
    // Asks before a share of kind `kind` (32 media file, 64 program) replaces another; code 0 means go on.
    virtual void ConfirmStopShare(int kind, ResultCallback done) = 0;
    // Whether a media-file share started, and whether its file is being pushed.
    virtual void SetMediaSharing(bool sharing) = 0;
    virtual bool IsMediaSharing() = 0;
    virtual void SetPushMedia(bool push) = 0;
    virtual bool IsPushMedia() = 0;

    // Features
    // The ways out of a room: leaving, ending, the own stop of play and quitting.
    virtual IRoomLeave& Leave() = 0;
    // The user's own devices and the network checks.
    virtual IRoomDevices& Devices() = 0;

    // Features
    // Red packets, the luck draw, the treasure box, the paid room, effects and the rating.
    virtual IRoomCommerce& Commerce() = 0;
    // Features.
    // Exams, questionnaires, sign-in and the anchor's lottery window.
    virtual IRoomExams& Exams() = 0;
    // Members, the member card, the staff's mutes and the chat input's sending.
    virtual IRoomMembers& Members() = 0;

    // Features
    virtual IRoomOnAir& OnAir() = 0;
    virtual IRoomPicture& Picture() = 0;

    // Features
    // The live list, the way into a room, the platform's pages and the device windows before a live.
    virtual IRoomEntry& Entry() = 0;

    // Features
    // The mic-link: hand raising, invitations, roll call and random call.
    virtual IRoomMicLink& MicLink() = 0;
};
