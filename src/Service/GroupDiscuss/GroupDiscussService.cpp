// The group-discussion module: its life cycle, the discussion's IM commands, the count-down, the team sync and the
// reactions to the chat-room service's room events.
#include "Service/GroupDiscuss/GroupDiscussService.h"

#include <json/value.h>

#include <cstdio>
#include <utility>

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/RoomSenders.h"
#include "Service/Config/IConfig.h"
#include "Service/GroupDiscuss/GroupDataInfo.h"
#include "Service/GroupDiscuss/GroupDiscussJson.h"
#include "Service/GroupDiscuss/TeamStructInfo.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Im/IImService.h"
#include "Service/Im/ImSender.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "Util/Log.h"
#include "win/Clock.h"

namespace {

constexpr const char* kTag = "group.discuss";
// Takes the command code and then the sender id, both as C strings; a change to the placeholders
// must be matched at the VKLOG_WARN call in Handle.
constexpr const char* kLogNotStaff = "discussion command %s from %s ignored: not the room's staff";
// CountdownTick takes exactly 1 off remainTime, which is in seconds, so this interval and that
// step have to change together.
constexpr int kCountdownTickMs = 1000;

// The codes are compared as text with msg.userAction. A new one needs an entry in kCodes and a
// branch in Handle: without the entry the command is declined, and without the branch it falls
// into the last else and is treated as the speech stage.
constexpr const char* kCmdGroupsCreated = "4114";
constexpr const char* kCmdSpeakerAllowed = "4115";
constexpr const char* kCmdSpeakerRemoved = "4116";
constexpr const char* kCmdDiscussEnded = "4117";
constexpr const char* kCmdSpeechStage = "4118";
constexpr const char* kCmdSpeechRequest = "4121";
constexpr const char* kCmdSpeechFinished = "4122";

using GroupJson::Number;
using GroupJson::Text;

// Removes every entry of `viewerId` from `speeches`, dropping their references; answers how many went.
int EraseSpeeches(std::vector<ViewerSpeechInfo*>& speeches, const std::string& viewerId) {
    int removed = 0;
    // The iterator moves on only past entries that stay; erase already yields the next one, so
    // neighbouring duplicates of the same viewer are all found.
    for (auto it = speeches.begin(); it != speeches.end();) {
        if ((*it)->viewerId != viewerId) {
            ++it;
            continue;
        }
        (*it)->Release();
        it = speeches.erase(it);
        ++removed;
    }
    return removed;
}

void ReleaseAll(std::vector<ViewerSpeechInfo*>& speeches) {
    std::vector<ViewerSpeechInfo*> old;
    // The caller's list is emptied before the first Release, so it never holds a pointer whose
    // reference has already been given up.
    old.swap(speeches);
    for (ViewerSpeechInfo* speech : old) speech->Release();
}

void TraceStatus(int from, int to) {
    std::printf("[groupStatus]old:%d new:%d\n", from, to);
    // Flushed at once so the line is not held back when stdout is buffered.
    std::fflush(stdout);
}

}  // namespace

void GroupDiscussService::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Any of these services may be missing; the pointers are checked for null where they are used,
    // and the module then does without that part.
    http_ = Get<IHttpClient>();
    session_ = Get<IUserSession>();
    im_ = Get<Im::IImService>();
    chatRoom_ = Get<IChatRoom>();
    config_ = Get<IConfig>();
    timer_ = Get<ITimer>();
    app_ = Get<IApp>();
    loaded_ = true;
    // UnLoad takes back each registration made from here on, using a handler built the same way
    // from `this`. Whatever is added here needs its counterpart there, or the other module keeps a
    // pointer to this one.
    if (im_ != nullptr) im_->AddCustomElemHandler(this);
    if (app_ != nullptr) app_->QuitEvent += QuitHandler{this};
    if (chatRoom_ != nullptr) {
        chatRoom_->OnEnterRoomDone += EnterHandler{this};
        chatRoom_->OnLeaveRoomDone += LeftHandler{this};
        chatRoom_->OnPlayStateChanged += PlayHandler{this};
        chatRoom_->OnUserEnterLeaveNotify += UserHandler{this};
    }
}

void GroupDiscussService::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The timer goes first because its callback captures `this`.
    StopCountdown();
    // Everything handed to other modules goes with the module.
    loaded_ = false;
    if (im_ != nullptr) im_->RemoveCustomElemHandler(this);
    if (app_ != nullptr) app_->QuitEvent -= QuitHandler{this};
    if (chatRoom_ != nullptr) {
        chatRoom_->OnEnterRoomDone -= EnterHandler{this};
        chatRoom_->OnLeaveRoomDone -= LeftHandler{this};
        chatRoom_->OnPlayStateChanged -= PlayHandler{this};
        chatRoom_->OnUserEnterLeaveNotify -= UserHandler{this};
    }
    alive_.Invalidate();
}

std::string GroupDiscussService::OwnUserId() const {
    return session_ != nullptr ? session_->GetUserInfo().userId : std::string();
}

// ----- IM commands

bool GroupDiscussService::FromStaff(const ChatRoomDetail& room, const Im::TxCustomMsg& msg, bool outgoing) const {
    const ConfigStore* global = config_ != nullptr ? config_->GlobalStore() : nullptr;
    // A platform sender is accepted without looking at the room; otherwise the message's sender
    // must count as staff of this particular room.
    if (Im::IsServerSender(msg, outgoing, global)) return true;
    return IsRoomStaff(room, Im::MemberOf(msg, outgoing), OwnUserId());
}

// True means the command is consumed, false leaves it to other handlers. A known code is therefore
// consumed even when there is no current room, the message is for another room or the sender is
// not staff.
bool GroupDiscussService::Handle(const Json::Value&, const Im::TxCustomMsg& msg, bool outgoing) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!loaded_) return false;
    const std::string& code = msg.userAction;
    static constexpr const char* kCodes[] = {kCmdGroupsCreated, kCmdSpeakerAllowed, kCmdSpeakerRemoved,
                                             kCmdDiscussEnded,  kCmdSpeechStage,    kCmdSpeechRequest,
                                             kCmdSpeechFinished};
    bool known = false;
    for (const char* c : kCodes) known = known || code == c;
    // Other codes belong to the handlers after this one (the IM service's own among them), in or out of a room.
    if (!known) return false;
    ChatRoomDetail* room = chatRoom_ != nullptr ? chatRoom_->GetCurRoom() : nullptr;
    // A late command for a room the user has left must not change the record of the one he is in
    // now.
    if (room == nullptr || msg.RoomId != room->roomId) return true;
    if (!FromStaff(*room, msg, outgoing)) {
        VKLOG_WARN(kTag, kLogNotStaff, code.c_str(), msg.sender.c_str());
        return true;
    }
    // The record stays alive for the branch even if a handler leaves the room meanwhile.
    room->AddRef();
    const Json::Value& param = msg.actionParamValue;
    if (code == kCmdGroupsCreated) {
        OnGroupsCreated(*room, param);
    } else if (code == kCmdSpeakerAllowed) {
        // The last argument becomes the record's requestState: 0 for a viewer who may speak, 1 for
        // a request still waiting.
        OnSpeaker(*room, param, 0);
    } else if (code == kCmdSpeechRequest) {
        OnSpeaker(*room, param, 1);
    } else if (code == kCmdSpeakerRemoved || code == kCmdSpeechFinished) {
        RemoveSpeaker(Text(param, "viewerId"));
    } else if (code == kCmdDiscussEnded) {
        OnDiscussEndedCmd(*room);
    } else {
        // The kCodes check above leaves only kCmdSpeechStage for this branch.
        OnSpeechStageCmd(*room);
    }
    // Pairs with the AddRef before the branches; a branch that returned from here directly would
    // leak the room record.
    room->Release();
    return true;
}

void GroupDiscussService::PutTeam(ChatRoomDetail& room, TeamStructInfo* team) {
    auto& teams = room.teamList;
    for (auto it = teams.begin(); it != teams.end();) {
        if ((*it)->teamId != team->teamId) {
            ++it;
            continue;
        }
        // The user keeps his team: the own team moves to its replacement.
        if (room.curTeamInfo == *it) room.SetCurTeam(team);
        (*it)->Release();
        it = teams.erase(it);
    }
    // The list takes a reference of its own; the caller keeps the one it came with and releases it
    // itself.
    team->AddRef();
    teams.push_back(team);
}

void GroupDiscussService::SetStatus(ChatRoomDetail& room, DiscussStatus status) {
    // The record is changed before the event, so a listener that reads the room sees the new
    // status. The event fires even for an unchanged status, which is why the callers compare
    // first.
    room.discussStatus = status;
    if (chatRoom_ != nullptr) chatRoom_->OnDiscussStatusChanged(status);
}

void GroupDiscussService::OnGroupsCreated(ChatRoomDetail& room, const Json::Value& param) {
    const std::string self = OwnUserId();
    const Json::Value& teams = GroupJson::Member(param, "teams");
    // A `teams` that is not an array skips the loop, but the move to Discuss_Running below still
    // takes place.
    for (Json::Value::ArrayIndex i = 0; teams.isArray() && i < teams.size(); ++i) {
        const Json::Value& entry = teams[i];
        auto* team = new TeamStructInfo;
        team->teamSeq = Number(entry, "teamSeq");
        team->rlDiscussId = Text(entry, "rlDiscussId");
        team->rlVoipId = Text(entry, "rlVoipId");
        team->teamId = Text(entry, "teamId");
        // Minutes become seconds: a limitTime of 10 gives 600, which is 600 ticks. The room has a
        // single remainTime, so with several teams the last entry's limit stands.
        room.remainTime = Number(entry, "limitTime") * 60;
        const Json::Value& members = GroupJson::Member(entry, "members");
        const int memberCount = members.isArray() ? static_cast<int>(members.size()) : 0;
        for (int m = 0; m < memberCount; ++m) {
            const Json::Value& member = members[m];
            // Only a viewer can be given an own team here; for other identities the teams are just
            // listed. Entries that are not strings are passed over, though they still count in
            // memberCount.
            if (!member.isString() || member.asString() != self || room.identity != Member_Viewer) continue;
            room.SetCurTeam(team);
            room.teamId = team->teamId;
            room.teamSeq = team->teamSeq;
            // Fired after the room's own team, teamId and teamSeq are set, so handlers can read
            // them from the room.
            OnAssignedToGroup(team->teamSeq, memberCount);
        }
        PutTeam(room, team);
        // Drops the creator's reference; PutTeam has taken the one that keeps the team in the
        // list.
        team->Release();
    }
    TraceStatus(room.discussStatus, Discuss_Running);
    // A repeated command while the discussion runs still refreshes the teams and remainTime above,
    // but announces nothing more and starts no second count-down. The running one reads remainTime
    // on every tick and so carries on from the new value.
    if (room.discussStatus == Discuss_Running) return;
    if (chatRoom_ != nullptr) chatRoom_->OnDiscussStatusChanged(Discuss_Running);
    if (room.identity == Member_Viewer && room.curTeamInfo != nullptr) OnOwnTeam(room.curTeamInfo->teamSeq);
    room.discussStatus = Discuss_Running;
    // StartCountdown looks up the current room itself, so nothing starts if a handler above has
    // left the room.
    StartCountdown();
}

// Serves both the request and the permission. The new record replaces any earlier one of the same
// viewer: a 4121 followed by a 4115 leaves one entry, with requestState 0.
void GroupDiscussService::OnSpeaker(ChatRoomDetail& room, const Json::Value& param, int requestState) {
    auto* speech = new ViewerSpeechInfo;
    speech->viewerId = Text(param, "viewerId");
    speech->userName = Text(param, "userName");
    speech->userPhoto = Text(param, "userPhoto");
    speech->teamId = Text(param, "teamId");
    speech->teamSeq = Text(param, "teamSeq");
    speech->requestState = requestState;
    // The wall clock in whole seconds, set only when the viewer may speak; a waiting request keeps
    // 0.
    speech->startTime = requestState == 0 ? win::WallMs() / 1000 : 0;
    // The new record is not in the list yet, so the id passed by reference stays valid while older
    // entries are released.
    EraseSpeeches(room.viewerSpeeches, speech->viewerId);
    room.viewerSpeeches.push_back(speech);
    // The list holds the record; the events may drop the room meanwhile, so they get a reference of their own.
    speech->AddRef();
    if (requestState == 0) {
        OnSpeechAllowed(speech);
        OnSpeechListChanged();
    } else {
        OnSpeechRequest(speech);
    }
    if (chatRoom_ != nullptr) chatRoom_->OnRoomDetailRefreshed();
    speech->Release();
}

void GroupDiscussService::OnDiscussEndedCmd(ChatRoomDetail& room) {
    TraceStatus(room.discussStatus, Discuss_None);
    // Listeners to the status change still find the teams and speeches in the room; those of
    // OnDiscussEnded below find them gone. A repeated command skips only this event and does the
    // rest again.
    if (room.discussStatus != Discuss_None) SetStatus(room, Discuss_None);
    room.ClearTeams();
    room.teamId.clear();
    StopCountdown();
    ReleaseAll(room.viewerSpeeches);
    OnDiscussEnded();
    OnSpeechListChanged();
    if (chatRoom_ != nullptr) chatRoom_->OnRoomDetailRefreshed();
}

void GroupDiscussService::OnSpeechStageCmd(ChatRoomDetail& room) {
    TraceStatus(room.discussStatus, Discuss_Speech);
    // The stage can be reached by this command or by the count-down running out; whichever comes
    // second finds the status set and does not announce it again. The command leaves the
    // count-down running.
    if (room.discussStatus == Discuss_Speech) return;
    SetStatus(room, Discuss_Speech);
    OnSpeechStage();
}

// Shared by 4116 and 4122. The entry goes before the events fire, so their handlers read a list
// without this viewer.
void GroupDiscussService::RemoveSpeaker(const std::string& viewerId) {
    ChatRoomDetail* room = chatRoom_ != nullptr ? chatRoom_->GetCurRoom() : nullptr;
    if (room == nullptr) return;
    EraseSpeeches(room->viewerSpeeches, viewerId);
    OnSpeechFinished(viewerId);
    OnSpeechListChanged();
    if (chatRoom_ != nullptr) chatRoom_->OnRoomDetailRefreshed();
}

// ----- count-down

void GroupDiscussService::StartCountdown() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Only one timer id is kept, so a timer still running would be lost and could no longer be
    // killed.
    StopCountdown();
    ChatRoomDetail* room = chatRoom_ != nullptr ? chatRoom_->GetCurRoom() : nullptr;
    if (room == nullptr || timer_ == nullptr) return;
    // The tick holds the room record: a count-down that outlives its room never touches a released one.
    room->AddRef();
    // All copies of the callback share this one reference, and the last copy to be destroyed
    // releases it.
    std::shared_ptr<ChatRoomDetail> held(room, [](ChatRoomDetail* r) { r->Release(); });
    countdownTimerId_ = timer_->SetRepeatTimer(kCountdownTickMs, [this, held](uint64_t) { CountdownTick(held.get()); });
}

void GroupDiscussService::StopCountdown() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // 0 stands for no timer, which makes a stop harmless when nothing runs or when it is called
    // twice.
    if (countdownTimerId_ == 0) return;
    if (timer_ != nullptr) timer_->KillTimer(countdownTimerId_);
    countdownTimerId_ = 0;
}

void GroupDiscussService::CountdownTick(ChatRoomDetail* room) {
    // A room no longer current has nobody to count for.
    if (chatRoom_ == nullptr || chatRoom_->GetCurRoom() != room) {
        StopCountdown();
        return;
    }
    room->remainTime -= 1;
    // Zero is reported too: from a remainTime of 2 the handlers get 1, then 0, and the second of
    // these ticks goes on to the speech stage.
    OnCountdown(room->remainTime);
    if (room->remainTime > 0) return;
    StopCountdown();
    // The speech-stage command may have come before the time ran out; then only the timer ends
    // here.
    if (room->discussStatus != Discuss_Speech) {
        SetStatus(*room, Discuss_Speech);
        OnSpeechStage();
    }
}

// ----- team sync

void GroupDiscussService::SyncMyGroup(std::string roomId, GroupListCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (chatRoom_ == nullptr || chatRoom_->GetCurRoom() == nullptr) {
        if (done) done(1, std::string(), {});
        return;
    }
    GetDiscussList(std::move(roomId), [this, done = std::move(done)](int code, std::string text,
                                                                     const std::vector<GroupDataInfo*>& groups) {
        // The room is looked up again because the user may have left it while the request was
        // under way; the caller then gets code 1, as when there was no room to begin with.
        ChatRoomDetail* room = chatRoom_ != nullptr ? chatRoom_->GetCurRoom() : nullptr;
        if (room == nullptr) {
            if (done) done(1, std::string(), {});
            return;
        }
        // On a failure code the team list is left as it is, and the code and text are just passed
        // on.
        if (code == 0) {
            for (GroupDataInfo* group : groups) {
                auto* team = new TeamStructInfo;
                team->rlDiscussId = group->rlDiscussId;
                team->rlVoipId = group->rlVoipId;
                team->teamSeq = group->teamSeq;
                team->teamId = group->teamId;
                PutTeam(*room, team);
                // The reply is not searched for the user as in OnGroupsCreated; his team is
                // recognised by the teamId the room already holds.
                if (room->identity == Member_Viewer && room->teamId == team->teamId) {
                    room->SetCurTeam(team);
                    OnAssignedToGroup(team->teamSeq, group->membersCount);
                }
                team->Release();
            }
        }
        if (done) done(code, std::move(text), groups);
    });
}

// ----- room reactions

void GroupDiscussService::OnEnterRoomDone(ChatRoomDetail* room) {
    if (room == nullptr) return;
    const std::string self = OwnUserId();
    // Copied, like the user's id, so that the requests below do not depend on the room record.
    const std::string roomId = room->roomId;
    int finished = 0;
    auto& speeches = room->viewerSpeeches;
    for (auto it = speeches.begin(); it != speeches.end();) {
        // Only the user's own permitted speech is taken out, as one left over from before he
        // entered. His waiting requests and other viewers' entries stay.
        if ((*it)->requestState != 0 || (*it)->viewerId != self) {
            ++it;
            continue;
        }
        (*it)->Release();
        it = speeches.erase(it);
        ++finished;
    }
    // Sent only after the walk, so nothing a request sets off can change the list while it is
    // being iterated. One request goes out per removed entry, with no completion.
    for (int i = 0; i < finished; ++i) FinishSingleSpeak(roomId, self, {});
    OnSpeechListChanged();
    if (chatRoom_ != nullptr) chatRoom_->OnRoomDetailRefreshed();
}

void GroupDiscussService::OnLeftRoom() {
    StopCountdown();
    ChatRoomDetail* room = chatRoom_ != nullptr ? chatRoom_->GetCurRoom() : nullptr;
    if (room == nullptr) return;
    const std::string self = OwnUserId();
    // Walks a copy of the list, so a change to the room's list during a request cannot invalidate
    // the iteration. The list itself is emptied afterwards.
    for (ViewerSpeechInfo* speech : std::vector<ViewerSpeechInfo*>(room->viewerSpeeches)) {
        if (speech->requestState == 0 && speech->viewerId == self) FinishSingleSpeak(room->roomId, self, {});
    }
    ReleaseAll(room->viewerSpeeches);
    chatRoom_->OnRoomDetailRefreshed();
}

void GroupDiscussService::OnPlayChanged() {
    ChatRoomDetail* room = chatRoom_ != nullptr ? chatRoom_->GetCurRoom() : nullptr;
    if (room == nullptr) return;
    // Unlike leaving the room, a play change only drops the local entries; no finish request is
    // sent for the user's own speech.
    ReleaseAll(room->viewerSpeeches);
    OnSpeechListChanged();
    chatRoom_->OnRoomDetailRefreshed();
}

void GroupDiscussService::OnUserEnterLeave(const std::string& roomId, const std::string& userId,
                                           MemberIdentity identity, bool entered) {
    ChatRoomDetail* room = chatRoom_ != nullptr ? chatRoom_->GetCurRoom() : nullptr;
    // Only a viewer leaving the current room during the speech stage matters. The same departure
    // while the discussion is still running in groups changes nothing here.
    if (room == nullptr || room->roomId != roomId || room->discussStatus != Discuss_Speech ||
        identity != Member_Viewer || entered) {
        return;
    }
    // The chat-room service's own handler, subscribed earlier, may have removed the entry already: the speaker's
    // end is announced once either way.
    EraseSpeeches(room->viewerSpeeches, userId);
    OnSpeechFinished(userId);
    OnSpeechListChanged();
    chatRoom_->OnRoomDetailRefreshed();
    // For the user himself the platform is told as well; for others only the local list and the
    // events are updated.
    if (userId == OwnUserId()) FinishSingleSpeak(roomId, userId, {});
}

// Drops the subscribers of every event IGroupDiscuss declares, so anything still arriving during
// shutdown reaches none of them. A new event needs its line here.
void GroupDiscussService::OnAppQuit() {
    OnSpeechRequest.clear();
    OnSpeechAllowed.clear();
    OnSpeechFinished.clear();
    OnDiscussEnded.clear();
    OnSpeechListChanged.clear();
    OnOwnTeam.clear();
    OnAssignedToGroup.clear();
    OnCountdown.clear();
    OnSpeechStage.clear();
}
