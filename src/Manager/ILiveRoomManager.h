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
#include "Manager/Room/IRoomCourseware.h"
#include "Manager/Room/IRoomEntry.h"
#include "Manager/Room/IRoomShares.h"
#include "Service/ChatRoom/LiveRoomTypes.h"
#include "UI/View/EnterRoomParam.h"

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
    // Sends every registered window notice 0 with the controller's access token, re-applying all access rules.
    virtual void RefreshAcl() = 0;
    // What a line typed into the chat panel with `options` becomes in the current room (the panel sends it so).
    virtual ChatLineKind ChatLineKindFor(const ChatLineOptions& options) = 0;
    // True when a running group discussion blocks the action (the controller showed its tip).
    virtual bool CheckGroupDiscussBlocking() = 0;

    // Features: the objects that do the room's work, each reached through its own interface.
    // The live list, the way into a room, the platform's pages and the device windows before a live.
    virtual IRoomEntry& Entry() = 0;
    // Going on air, the stage hand-over and the request lists.
    virtual IRoomOnAir& OnAir() = 0;
    // The seats, the remote streams and the live indicators.
    virtual IRoomPicture& Picture() = 0;
    // The mic-link: hand raising, invitations, roll call and random call.
    virtual IRoomMicLink& MicLink() = 0;
    // The user's own devices and the network checks.
    virtual IRoomDevices& Devices() = 0;
    // The ways out of a room: leaving, ending, the own stop of play and quitting.
    virtual IRoomLeave& Leave() = 0;
    // Screen and media shares and the volumes.
    virtual IRoomShares& Shares() = 0;
    // Courseware and the whiteboard.
    virtual IRoomCourseware& Courseware() = 0;
    // Red packets, the luck draw, the treasure box, the paid room, effects and the rating.
    virtual IRoomCommerce& Commerce() = 0;
    // Exams, questionnaires, sign-in and the anchor's lottery window.
    virtual IRoomExams& Exams() = 0;
    // Members, the member card, the staff's mutes and the chat input's sending.
    virtual IRoomMembers& Members() = 0;
};
