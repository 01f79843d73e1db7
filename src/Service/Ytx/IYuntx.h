// The client's door to the group-chat service: the user's login there, the breakout groups' chat rooms and voice
// meetings, chat-room messages, meeting members, and the speaker volume and microphone mute of a meeting.
//
// Guarantees: every completion runs on the UI thread, once: with 0 when the service reported success, its reason when
// it reported a failure, or -1 when no report came within the reply time limit (the setting ytx.replyTimeoutMs). Each
// operation keeps one pending completion: calling it again before its report replaces the pending one, which is then
// never called; so is a completion still pending when the module unloads. The text of a completion is always empty.
// Events fire on the UI thread. Accounts the service reports are user ids (the user's own account included).
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Module/CancelToken.h"
#include "Module/HandlerList.h"

class PersonInfo;
class USERMSGSTRUCT;

class IYuntx {
public:
    // (code, text, members): the list and its records belong to the adapter and are released once the completion
    // returns; a completion that keeps a record adds a reference.
    using MembersCallback = std::function<void(int, std::string, const std::vector<PersonInfo*>&)>;

    virtual ~IYuntx() = default;

    // Sends a chat-room message and echoes it through OnChatRoomMessage before returning, whatever the send's outcome.
    virtual void SendChatRoomMessage(std::string roomId, std::string content, std::string userData) = 0;
    // Logs the user in to the service (app key and token from app.config).
    virtual void YLogin(ResultCallback done) = 0;
    // Logs the user out; answers (0, "") at once when not connected, tries again every 500 ms while connecting (at
    // most ytx.logoutWaitMs, then (1, "")).
    virtual void YLogout(ResultCallback done) = 0;
    virtual void QueryMeetingMembers(std::string meetingId, MembersCallback done) = 0;
    virtual void JoinVoiceMeeting(std::string meetingId, ResultCallback done) = 0;
    // `displayName` is not passed on.
    virtual void EnterLiveChatRoom(std::string displayName, std::string roomId, ResultCallback done) = 0;
    virtual void ExitVoiceMeeting(std::string meetingId, ResultCallback done) = 0;
    virtual void ExitLiveChatRoom(std::string roomId, ResultCallback done) = 0;
    virtual void SetSpeakerVolume(unsigned volume) = 0;
    // At most 255.
    virtual unsigned GetSpeakerVolume() = 0;
    // True when the service accepted it.
    virtual bool SetMute(bool mute) = 0;
    // True while the microphone is muted.
    virtual bool GetMuteStatus() = 0;

    // Every chat-room message received, and every one this client sends. The record lives only while the event fires:
    // a handler copies what it needs later.
    HandlerList<void(USERMSGSTRUCT*)> OnChatRoomMessage;
    // (entered, member's account, meeting id): a member entered or left a voice meeting.
    HandlerList<void(bool, std::string, std::string)> OnMeetingMemberChanged;
};
