// The group-discussion module behind IGroupDiscuss: sends the discussion requests, turns the discussion's IM commands
// (4114 to 4118, 4121, 4122) into changes of the current room record, runs the discussion count-down on it, keeps its
// speech list right as the user enters or leaves a room or the play changes, and fires the discussion's events.
//
// Commands act only when they come from the room's staff or a platform sender; anyone else's are consumed unheard.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Module/ModuleSingleton.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "Service/Im/TxCustomElemHandler.h"
#include "base/ThreadChecker.h"
#include "base/Url.h"
#include "base/WeakToken.h"

class ChatRoomDetail;
class TeamStructInfo;
class IApp;
class IChatRoom;
class IConfig;
class IHttpClient;
class ITimer;
class IUserSession;
namespace Im {
class IImService;
}
namespace Json {
class Value;
}

class GroupDiscussService : public ModuleSingleton<GroupDiscussService, IGroupDiscuss>, public Im::TxCustomElemHandler {
public:
    // IModule
    void Load() override;
    void UnLoad() override;

    // IGroupDiscuss
    void CreateDiscuss(std::string roomId, int limitTime, int teamMemberNum, int teamNum, ResultCallback done) override;
    void GetDiscussList(std::string roomId, GroupListCallback done) override;
    void FinishDiscuss(std::string roomId, ResultCallback done) override;
    void SaveNote(std::string roomId, std::string userId, std::string noteId, std::string content,
                  std::vector<std::string> unused, std::string imDiscussId, std::string teamId,
                  ResultCallback done) override;
    void GetNoteSimpleList(std::string roomId, NoteOverviewCallback done) override;
    void GetNoteDetail(std::string roomId, std::string teamId, int start, int pageSize,
                       NoteDetailCallback done) override;
    void ApplySpeak(std::string roomId, std::string teamId, ResultCallback done) override;
    void ApproveSpeak(std::string roomId, std::string teamId, std::string viewerId, std::string teamSeq,
                      ResultCallback done) override;
    void GetSpeakList(std::string roomId, int start, int pageSize, SpeakListCallback done) override;
    void FinishSingleSpeak(std::string roomId, std::string viewerId, ResultCallback done) override;
    void FinishSpeak(std::string roomId, ResultCallback done) override;
    void GetConfiguration(ConfigurationCallback done) override;
    void GetStatus(StatusCallback done) override;
    void UploadPublicImage(std::string localPath, std::string imageName, UploadCallback done) override;
    void SyncMyGroup(std::string roomId, GroupListCallback done) override;
    void StartCountdown() override;
    void StopCountdown() override;
    std::string NoteToHtml(const Im::MsgContent& content) override;
    void HtmlToNote(Im::MsgContent& content, const NotepadDetailInfo& note) override;

    // Im::TxCustomElemHandler
    bool Handle(const Json::Value& root, const Im::TxCustomMsg& msg, bool outgoing) override;

private:
    friend class ModuleSingleton<GroupDiscussService, IGroupDiscuss>;
    GroupDiscussService() = default;
    ~GroupDiscussService() override = default;

    // The reply of a JSON request: (status, whole reply; empty when none arrived).
    using JsonReply = std::function<void(int, Json::Value&)>;
    // POSTs `url` (an empty body unless given) with the platform's context; `reply` runs only while the module lives.
    void Post(base::Url url, std::string body, JsonReply reply);
    // A request whose completion gets the status and an empty text.
    void PostForStatus(base::Url url, ResultCallback done);
    // A speech request: the reply's "code" and "message" when it has them; `onSuccess` runs first on status 0.
    void PostSpeech(base::Url url, ResultCallback done, std::function<void()> onSuccess = {});

    // One second of the count-down on `room` (the room current when it started).
    void CountdownTick(ChatRoomDetail* room);
    // Whether `msg` may steer a discussion of `room`: a platform sender or the room's staff.
    bool FromStaff(const ChatRoomDetail& room, const Im::TxCustomMsg& msg, bool outgoing) const;
    // The command branches.
    void OnGroupsCreated(ChatRoomDetail& room, const Json::Value& param);
    void OnSpeaker(ChatRoomDetail& room, const Json::Value& param, int requestState);
    void OnDiscussEndedCmd(ChatRoomDetail& room);
    void OnSpeechStageCmd(ChatRoomDetail& room);
    // Removes every speech entry of `viewerId` from the current room and fires the three events (also for none).
    void RemoveSpeaker(const std::string& viewerId);
    // Puts `team` into the room's team list in place of a team of the same id (at the end); the own team moves with it.
    static void PutTeam(ChatRoomDetail& room, TeamStructInfo* team);
    void SetStatus(ChatRoomDetail& room, DiscussStatus status);
    std::string OwnUserId() const;

    // Room reactions.
    void OnEnterRoomDone(ChatRoomDetail* room);
    void OnLeftRoom();
    void OnPlayChanged();
    void OnUserEnterLeave(const std::string& roomId, const std::string& userId, MemberIdentity identity, bool entered);
    void OnAppQuit();

    struct EnterHandler {
        GroupDiscussService* self;
        void operator()(ChatRoomDetail* room) const { self->OnEnterRoomDone(room); }
    };
    struct LeftHandler {
        GroupDiscussService* self;
        void operator()() const { self->OnLeftRoom(); }
    };
    struct PlayHandler {
        GroupDiscussService* self;
        void operator()() const { self->OnPlayChanged(); }
    };
    struct UserHandler {
        GroupDiscussService* self;
        void operator()(std::string roomId, std::string userId, MemberIdentity identity, bool entered, void*) const {
            self->OnUserEnterLeave(roomId, userId, identity, entered);
        }
    };
    struct QuitHandler {
        GroupDiscussService* self;
        void operator()() const { self->OnAppQuit(); }
    };

    IHttpClient* http_ = nullptr;
    IUserSession* session_ = nullptr;
    Im::IImService* im_ = nullptr;
    IChatRoom* chatRoom_ = nullptr;
    IConfig* config_ = nullptr;
    ITimer* timer_ = nullptr;
    IApp* app_ = nullptr;
    // False once unloaded: a command dispatched while the module goes is declined.
    bool loaded_ = false;
    uint64_t countdownTimerId_ = 0;
    // Replies that arrive after the module is gone find this expired.
    base::WeakToken alive_;
    VK_THREAD_CHECKER(ownerThread_);
};
