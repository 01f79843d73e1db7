// The group-discussion service: the platform's breakout-group requests, the discussion's IM commands turned into
// changes of the current room, the discussion count-down, and the conversion of group notes between rich content and
// HTML.
//
// Guarantees: every operation, completion and event runs on the UI thread. Each completion runs at most once. A list
// handed to a completion holds one reference per record for the call only: a receiver that keeps a record adds a
// reference.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Module/CancelToken.h"
#include "Module/HandlerList.h"
#include "Service/ChatRoom/LiveRoomTypes.h"

class GroupDataInfo;
class NotepadDetailInfo;
class NotepadOverviewGroupInfo;
class ViewerSpeechInfo;
namespace Im {
class MsgContent;
}

class IGroupDiscuss {
public:
    template <class... Result>
    using Callback = std::function<void(int, std::string, Result...)>;
    using GroupListCallback = Callback<const std::vector<GroupDataInfo*>&>;
    using NoteOverviewCallback = Callback<const std::vector<NotepadOverviewGroupInfo*>&>;
    using NoteDetailCallback = Callback<const std::vector<NotepadDetailInfo*>&>;
    using SpeakListCallback = Callback<const std::vector<ViewerSpeechInfo*>&>;
    // (code, text, maxTeamCount, maxMembersCount)
    using ConfigurationCallback = Callback<int, int>;
    using StatusCallback = Callback<DiscussStatus>;
    // (code, text, image URL)
    using UploadCallback = Callback<std::string>;

    virtual ~IGroupDiscuss() = default;

    // Platform requests, in slot order. limitTime is in minutes.
    virtual void CreateDiscuss(std::string roomId, int limitTime, int teamMemberNum, int teamNum,
                               ResultCallback done) = 0;
    virtual void GetDiscussList(std::string roomId, GroupListCallback done) = 0;
    virtual void FinishDiscuss(std::string roomId, ResultCallback done) = 0;
    // `unused` is not sent (callers pass an empty list).
    virtual void SaveNote(std::string roomId, std::string userId, std::string noteId, std::string content,
                          std::vector<std::string> unused, std::string imDiscussId, std::string teamId,
                          ResultCallback done) = 0;
    virtual void GetNoteSimpleList(std::string roomId, NoteOverviewCallback done) = 0;
    virtual void GetNoteDetail(std::string roomId, std::string teamId, int start, int pageSize,
                               NoteDetailCallback done) = 0;
    virtual void ApplySpeak(std::string roomId, std::string teamId, ResultCallback done) = 0;
    virtual void ApproveSpeak(std::string roomId, std::string teamId, std::string viewerId, std::string teamSeq,
                              ResultCallback done) = 0;
    // The speech requests and speakers of the room's discussion; the room's own speech list is not touched.
    virtual void GetSpeakList(std::string roomId, int start, int pageSize, SpeakListCallback done) = 0;
    virtual void FinishSingleSpeak(std::string roomId, std::string viewerId, ResultCallback done) = 0;
    virtual void FinishSpeak(std::string roomId, ResultCallback done) = 0;
    virtual void GetConfiguration(ConfigurationCallback done) = 0;
    virtual void GetStatus(StatusCallback done) = 0;
    virtual void UploadPublicImage(std::string localPath, std::string imageName, UploadCallback done) = 0;
    // Brings the room's team list up to date with the platform's groups.
    virtual void SyncMyGroup(std::string roomId, GroupListCallback done) = 0;
    // Counts the current room's remainTime (seconds) down once a second, firing OnCountdown; at zero the room moves
    // to the speech stage. Starting stops a running count-down first; without a current room nothing starts.
    virtual void StartCountdown() = 0;
    virtual void StopCountdown() = 0;
    // Group notes: rich content to the platform's HTML, and back (appending to `content`).
    virtual std::string NoteToHtml(const Im::MsgContent& content) = 0;
    virtual void HtmlToNote(Im::MsgContent& content, const NotepadDetailInfo& note) = 0;

    // Events, in declaration order.
    HandlerList<void(ViewerSpeechInfo*)> OnSpeechRequest;  // a group asked to speak
    HandlerList<void(ViewerSpeechInfo*)> OnSpeechAllowed;  // a viewer was allowed to speak
    HandlerList<void(std::string)> OnSpeechFinished;       // viewer id
    HandlerList<void()> OnDiscussEnded;
    HandlerList<void()> OnSpeechListChanged;
    HandlerList<void(int)> OnOwnTeam;               // teamSeq
    HandlerList<void(int, int)> OnAssignedToGroup;  // teamSeq, member count
    HandlerList<void(int)> OnCountdown;             // seconds left
    HandlerList<void()> OnSpeechStage;
};
