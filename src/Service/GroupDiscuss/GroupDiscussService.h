// The group-discussion module behind IGroupDiscuss: sends the discussion requests, runs the discussion count-down on
// the current room record and fires the discussion's events.
//
// Built so far: the speak list request and the count-down. The other operations (the discussion, note, team and
// speech requests, SyncMyGroup and the note conversions) do nothing yet and call no completion.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>

#include "Module/ModuleSingleton.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class ChatRoomDetail;
class IChatRoom;
class IHttpClient;
class ITimer;
class IUserSession;

class GroupDiscussService : public ModuleSingleton<GroupDiscussService, IGroupDiscuss> {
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

private:
    friend class ModuleSingleton<GroupDiscussService, IGroupDiscuss>;
    GroupDiscussService() = default;
    ~GroupDiscussService() override = default;

    // One second of the count-down on `room` (the room current when it started).
    void CountdownTick(ChatRoomDetail* room);

    IHttpClient* http_ = nullptr;
    IUserSession* session_ = nullptr;
    IChatRoom* chatRoom_ = nullptr;
    ITimer* timer_ = nullptr;
    uint64_t countdownTimerId_ = 0;
    // Replies that arrive after the module is gone find this expired.
    base::WeakToken alive_;
    VK_THREAD_CHECKER(ownerThread_);
};
