// The chat-room service's prepare check (the initiator's side and its "4100" answer), the start and stop of play with
// the reset of the live state, the room users, the self-anchor check, the periodic notification and the IM layer's
// group notices.
#include <json/value.h>

#include <algorithm>
#include <memory>

#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/ChatRoom/LiveUserInfo.h"
#include "Service/ChatRoom/RoomReplyRead.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/Im/CmdRespContext.h"
#include "Service/Im/ImSender.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Util/Log.h"
#include "Util/SysUtil.h"
#include "base/Url.h"
#include "win/Clock.h"

namespace {

constexpr const char* kTagRoom = "chatRoom";
constexpr const char* kTagCheck = "doPrepareCheck";
constexpr const char* kTagAnchorCheck = "anchorCheck";
constexpr const char* kTagEvent = "chatroom.event";
constexpr const char* kLogCheckStart = "start.  overTime:%d";
constexpr const char* kLogCheckTimeout = "stop.  overTime";
constexpr const char* kLogCheckLate = "stop.  overTime2";
constexpr const char* kLogCheckOk = "stop.  ok";
constexpr const char* kLogAnchorStarted = "anchor has start live.";
constexpr const char* kLogNotLive = "room's anchor maybe not on live";
constexpr const char* kLogStopPlay = "stop play notify. local anchor:%s  remote anchor or slave:%s curr:%s";
constexpr const char* kLogAnchorCheckStop = "timer stop :%llu";
constexpr const char* kLogAnchorCheckStart = "timer start :%llu";
constexpr const char* kLogSelfCheckNoRoom = "CheckIsSelfAnchorPlay. LeaveRoom not in room curr room is null";
constexpr const char* kLogUnmatch = "unmatch";
constexpr const char* kLogNetFail = "net fail";
constexpr const char* kLogRoomDeleted = "[room deleted] roomId:%s";
constexpr const char* kLogTips = "im:tips rId:%s evtType:%d count:%d";
constexpr const char* kLogNoUiThread = "%s: no thread service";
constexpr const char* kTextAlreadyExist = "already exist";
constexpr const char* kTextTimeout = "timeout";
constexpr const char* kTextSuccess = "success";
constexpr const char* kKeyContext = "context";
constexpr const char* kKeyApplyType = "applyType";
constexpr const char* kKeyConnectType = "connectType";
constexpr const char* kKeyAnchorId = "anchorId";
constexpr const char* kKeyOnlineTime = "onlineTime";
constexpr const char* kPathRotatingAnchors = "/learn/app/clientapi/live/rotatingplay/anchors.do";
constexpr const char* kAvatarMale = "soui/image/avatar_male_small.png";
constexpr const char* kAvatarFemale = "soui/image/avatar_female_small.png";
constexpr const char* kAvatarDefault = "soui/image/avatar_default_small.png";
constexpr const char* kSchemeHttp = "http://";
constexpr const char* kSchemeHttps = "https://";

// These three codes go back to the member who confirms a check. The initiator's callback has its
// own set below, so a late confirmation gives 2 to the member and 5 to the initiator.
constexpr int kAnswerOk = 0;
constexpr int kAnswerBadType = 1;
constexpr int kAnswerNoCheck = 2;
constexpr int kCodeExists = 1;
constexpr int kCodeTimeout = 5;
// A report type of the IM layer, compared only in onGroupReportMessage; it shares its number with
// the timeout code but not its meaning.
constexpr int kReportRoomDeleted = 5;
// The self check asks every 20 seconds. With the limit of ten failures below, an unreachable
// server is reported after about 200 seconds.
constexpr int kSelfCheckMs = 20'000;
constexpr int kNetFailLimit = 10;
constexpr int kPeriodicNotifyMs = 600'000;
constexpr int kAvatarSmall = 3;
constexpr int kLiveModeVideo = 0;
constexpr int kLiveModeSound = 1;
// These two states must keep the numbers that ReadAnchor stores in the anchors' status, because
// ResetLiveState compares and writes the same field.
constexpr int kAnchorAbsent = 4;
constexpr int kAnchorInRoom = 2;

// Whole seconds of the wall clock, the same unit as a check's overTime.
int64_t NowSec() { return win::WallMs() / 1000; }

bool IsWebAddress(const std::string& text) {
    return text.rfind(kSchemeHttp, 0) == 0 || text.rfind(kSchemeHttps, 0) == 0;
}

}  // namespace

// Runs at most one check for each slot: an anchor application has its own, and the other types
// share the viewer slot. A started check leaves its slot through OnPrepareReady, through
// OnPrepareCheckTimeout, or silently through DropPrepareCheck. overTime is in seconds. Without a
// timer service no timeout is armed, and the check waits for an answer or a drop.
void ChatRoomService::DoPrepareCheck(std::string roomId, std::string, std::string userId, std::string userName,
                                     std::string userAvatar, PlayType type, int overTime, Callback<ConnectType> cb) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    std::unique_ptr<PrepareCheck>& slot = type == Type_AnchorApply ? anchorCheck_ : viewerCheck_;
    if (slot) {
        // The second caller is answered at once, and the check already running keeps its context,
        // callback and timer.
        if (cb) cb(kCodeExists, kTextAlreadyExist, Connect_Unknown);
        return;
    }
    VKLOG_INFO(kTagCheck, kLogCheckStart, overTime);
    auto check = std::make_unique<PrepareCheck>();
    // The confirmation has to bring this text back, and the timer uses it to recognise its own
    // check.
    check->context = std::to_string(NextSequenceNumber());
    check->roomId = roomId;
    check->userId = userId;
    check->userName = userName;
    check->type = type;
    check->startTime = NowSec();
    check->overTime = overTime;
    check->cb = std::move(cb);
    // The copy is needed because the check moves into the slot and may be gone from there by the
    // time the send returns.
    const std::string context = check->context;
    // The check is stored before the message goes out, so whatever the send triggers already finds
    // it in the slot.
    slot = std::move(check);
    SendPrepareCheckMsg(roomId, userId, userName, userAvatar, type, context, overTime);
    // The send may have ended the check (a reset through the echo): the timer belongs to this check only.
    if (!slot || slot->context != context || timer_ == nullptr) return;
    // The pointer leads to the service's member, not to this check, so the tick sees whatever the
    // slot holds at that time and compares the context.
    std::unique_ptr<PrepareCheck>* slotOf = &slot;
    // Seconds become milliseconds: an overTime of 30 arms the timer for 30000.
    slot->timerId = timer_->SetOnceTimer(
        overTime * 1000, [this, slotOf, context](uint64_t) { OnPrepareCheckTimeout(*slotOf, context); });
}

void ChatRoomService::OnPrepareCheckTimeout(std::unique_ptr<PrepareCheck>& slot, const std::string& context) {
    VKLOG_INFO(kTagCheck, "%s", kLogCheckTimeout);
    // The tick finds its check by context: a later check in the same slot is another one.
    if (!slot || slot->context != context) return;
    // The slot is emptied before the callback runs, so the callback can start a new check without
    // being told that one already exists.
    std::unique_ptr<PrepareCheck> check = std::move(slot);
    // The one-time timer has just fired, so its id no longer stands for anything that could be
    // killed.
    check->timerId = 0;
    if (check->cb) check->cb(kCodeTimeout, kTextTimeout, Connect_Unknown);
}

// Ends a check without calling its callback, so the initiator hears nothing. The timer is killed
// first, while the check still holds its id. An empty slot is fine.
void ChatRoomService::DropPrepareCheck(std::unique_ptr<PrepareCheck>& slot) {
    if (!slot) return;
    KillTimer(slot->timerId);
    slot.reset();
}

// Handles the checked member's confirmation. The member is answered on each path: 1 for an unknown
// apply type, 2 for no matching check or a late one, 0 for success. Only a matching check is
// ended; its initiator then gets success or timeout together with the connect type.
void ChatRoomService::OnPrepareReady(std::string, const Json::Value& request, Im::CmdRespContext* context) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    std::string checkContext;
    // The result of the read is not looked at, so a value it does not reach keeps its default
    // here, and a type left invalid is refused below.
    PlayType type = Type_Invalid;
    int connect = Connect_Unknown;
    RoomReply::Read([&] {
        // A request that is not an object is read as the null value, which JsonCpp lets be
        // searched by key, unlike an array or a number.
        const Json::Value& param = request.isObject() ? request : Json::Value::nullSingleton();
        checkContext = RoomReply::Text(param, kKeyContext);
        type = ParseApplyType(RoomReply::Text(param, kKeyApplyType));
        connect = ParseConnectType(RoomReply::Text(param, kKeyConnectType));
    });
    if (type == Type_Invalid) {
        context->ReplyCode(kAnswerBadType);
        return;
    }
    std::unique_ptr<PrepareCheck>& slot = type == Type_AnchorApply ? anchorCheck_ : viewerCheck_;
    // Only the checked member may confirm the check: the context alone is a small number anybody could send.
    if (!slot || slot->context != checkContext || context->Requester() != slot->userId) {
        // A refused confirmation leaves the running check and its timer untouched, so the right
        // member can still answer.
        context->ReplyCode(kAnswerNoCheck);
        return;
    }
    // The limit itself is still in time: with a start at second 100 and an overTime of 30, an
    // answer at 130 succeeds and one at 131 is late. This covers an answer handled before the
    // timer's own tick.
    const bool late = NowSec() - slot->startTime > slot->overTime;
    VKLOG_INFO(kTagCheck, "%s", late ? kLogCheckLate : kLogCheckOk);
    context->ReplyCode(late ? kAnswerNoCheck : kAnswerOk);
    // Without this the timer would stay armed after the check has been answered.
    KillTimer(slot->timerId);
    // Releasing empties the slot at once, so a new check may begin before the callback has run.
    // The ownership is shared because a lambda holding a unique_ptr could not be copied.
    std::shared_ptr<PrepareCheck> check(slot.release());
    const int code = late ? kCodeTimeout : kAnswerOk;
    const char* text = late ? kTextTimeout : kTextSuccess;
    // The initiator hears of it after the answer has gone, on a later turn of the UI thread.
    ITrd* trd = trd_.load();
    // The posted function may run after the service has gone. It owns the check, so that stays
    // readable, but the callback is skipped once the token is no longer valid.
    base::WeakToken::Ref alive = aliveRef_;
    auto finish = [alive, check, code, text, connect](void*) {
        if (alive.IsValid() && check->cb) check->cb(code, text, static_cast<ConnectType>(connect));
    };
    // The slot is already empty and the timer killed, so if posting is impossible or refused, a
    // direct call is the last way for the initiator to hear of the result.
    if (trd == nullptr || !trd->Post(ITrd::kUiThread, finish, nullptr)) finish(nullptr);
}

// Applies a start notice to the current room; notices for other rooms are dropped. An anchor's
// start wipes the previous live state and seats the new anchor alone, while a viewer's start moves
// the user from the applications to the prepared viewers. The handlers called on the way may leave
// the room, which is why room_ is tested again between steps.
void ChatRoomService::OnStartPlayNotify(std::string roomId, std::string userId, std::string userName,
                                        std::string userAvatar, std::string oldAnchorId, PlayType type,
                                        ConnectType connectType, bool fromIm) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!IsCurrentRoom(roomId)) return;
    // An unknown connection follows the room's live mode: sound gives audio, any other mode video.
    if (connectType == Connect_Unknown) connectType = room_->liveMode == kLiveModeSound ? Connect_Audio : Connect_Video;
    const std::string self = OwnUserId();
    if (type == Type_AnchorApply) {
        // A repeated notice for the anchor who is already live ends here. Going on would reset the
        // running play and drop its seats and viewers.
        if (room_->liveAnchor.userId == userId) {
            VKLOG_ERROR(kTagRoom, "%s", kLogAnchorStarted);
            return;
        }
        // The reset has to come before the new anchor is stored, because it clears the live
        // anchor's id.
        ResetLiveState();
        if (room_ == nullptr) return;
        room_->liveAnchor.userId = userId;
        // An empty name or photo in the notice leaves the stored text as it is.
        if (!userName.empty()) room_->liveAnchor.userName = userName;
        if (!userAvatar.empty()) room_->liveAnchor.userPhoto = userAvatar;
        room_->viewerApplies.clear();
        OnApplyListChanged(0);
        OnStageListChanged(0);
        // The new anchor begins with one seat: position 1, remote camera, not hidden.
        VideoSeqs seats{VideoShowSeq(1, AV_DEV_REMOTE_CAMERA, connectType, userId, false)};
        ApplyVideoSeqs(seats);
        if (room_ == nullptr) return;
        // Only the client of the new anchor goes through here: the periodic notification gives way
        // to the self-anchor check, and OnStopPlayNotify turns this round again.
        if (!self.empty() && self == userId) {
            KillTimer(periodicNotifyTimer_);
            CheckIsSelfAnchorPlay();
            OnAnchorPlayReset();
            if (room_ && room_->liveMode == kLiveModeVideo) OnAnchorPlayStarted();
        }
        OnPlayStateChanged();
    } else if (type == Type_ViewerApply || type == Type_ViewerInvited) {
        // The pending check is closed only if both user and type agree; a check for somebody else
        // stays open.
        const PreparePlayUser* check = room_->currentPrepareCheck.get();
        if (check != nullptr && check->userId == userId && check->playType == type) room_->currentPrepareCheck.reset();
        // The user is taken out of both lists before being added, so a repeated notice does not
        // list the same viewer twice.
        RemoveFromList(room_->viewerApplies, userId);
        RemoveFromVector(room_->preparedViewers, userId);
        room_->preparedViewers.emplace_back(userId, userName, userAvatar, std::string(), type);
        if (type == Type_ViewerApply) OnStageListChanged(static_cast<int>(room_->viewerApplies.size()));
        // Only the live anchor's client changes the seat order for a viewer; OnStopPlayNotify has
        // the matching removal.
        if (room_ && !self.empty() && room_->liveAnchor.userId == self) {
            PushBackVideoSeqAnchor(userId, AV_DEV_REMOTE_CAMERA, connectType, false, true);
        }
    }
    OnPlayStarted(roomId, userId, userName, userAvatar, oldAnchorId, type, connectType, fromIm);
}

// Applies a stop notice. An anchor's stop ends the whole live state, while a viewer's stop takes
// away only that viewer and the camera seat. If nobody is live the notice is only logged, so a
// second anchor stop has no further effect.
void ChatRoomService::OnStopPlayNotify(std::string roomId, std::string userId, PlayType type, MemberIdentity identity,
                                       bool) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!IsCurrentRoom(roomId) || room_->liveAnchor.userId.empty()) {
        VKLOG_INFO(kTagRoom, "%s", kLogNotLive);
        return;
    }
    const std::string self = OwnUserId();
    const std::string liveAnchor = room_->liveAnchor.userId;
    const bool selfAnchor = !self.empty() && self == liveAnchor;
    VKLOG_INFO(kTagRoom, kLogStopPlay, liveAnchor.c_str(), userId.c_str(), self.c_str());
    // This must be worked out before ResetLiveState empties the prepared viewers and the speeches,
    // because OnPlayStopped reports it at the end. A speech of the own user with request state 0
    // counts as being on stage too.
    bool selfOnStage = FindInVector(room_->preparedViewers, self) != room_->preparedViewers.end();
    for (ViewerSpeechInfo* speech : room_->viewerSpeeches) {
        if (speech != nullptr && speech->viewerId == self && speech->requestState == 0) selfOnStage = true;
    }
    if (type == Type_AnchorApply) {
        if (selfAnchor) {
            OnAnchorPlayStopped();
            // The notification that the own start had stopped runs again, in video rooms only.
            if (room_ && room_->liveMode == kLiveModeVideo) StartPeriodicNotify();
            // The id is copied first so that the log line names the stopped timer, whatever the
            // kill leaves in the member.
            const uint64_t killed = selfAnchorCheckTimer_;
            KillTimer(selfAnchorCheckTimer_);
            VKLOG_INFO(kTagAnchorCheck, kLogAnchorCheckStop, static_cast<unsigned long long>(killed));
        }
        ResetLiveState();
        if (room_ == nullptr) return;
        OnApplyListChanged(0);
        room_->preparedViewers.clear();
        room_->viewerApplies.clear();
        room_->currentPrepareCheck.reset();
        // ResetLiveState does not touch these three flags, so they are switched off here, on a
        // stop only.
        room_->viewerApplyOpen = false;
        room_->signInOpen = false;
        room_->signedIn = false;
        room_->liveAnchor.userId.clear();
        OnStageListChanged(0);
        OnPlayStateChanged();
    } else if (type == Type_ViewerApply || type == Type_ViewerInvited) {
        const bool onStage = FindInVector(room_->preparedViewers, userId) != room_->preparedViewers.end();
        if (onStage) RemoveFromVector(room_->preparedViewers, userId);
        // The live anchor's client added the viewer's camera seat; it takes it away again and stores the order.
        if (selfAnchor && FindVideoSeq(anchorSeqs_, userId, AV_DEV_REMOTE_CAMERA) != anchorSeqs_.end()) {
            // The seat is dropped first, so the layout that is stored and the lists that are
            // published both come without the viewer.
            DropSeats(userId, AV_DEV_REMOTE_CAMERA, false);
            SetLiveWindowLayout(roomId, anchorSeqs_, nullptr);
            PublishSeqs(anchorSeqs_, guestSeqs_, true);
        }
        if (type == Type_ViewerApply && room_) OnStageListChanged(static_cast<int>(room_->viewerApplies.size()));
    }
    // The event uses the values taken at the start, since the room's own lists may be empty by
    // now.
    OnPlayStopped(roomId, userId, type, selfAnchor, selfOnStage, identity);
}

// Clears what belongs to one live play but keeps the room and its list of anchors. A running
// anchor check is left alone; only the viewer check is dropped. The events raised here may end the
// room, so callers must test room_ again afterwards.
void ChatRoomService::ResetLiveState() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room_ == nullptr) return;
    // Only the id is cleared. An empty id is what OnStopPlayNotify takes as nobody being live.
    room_->liveAnchor.userId.clear();
    room_->anchorCandidate.userId.clear();
    room_->anchorApplies.clear();
    room_->preparedViewers.clear();
    room_->viewerApplies.clear();
    room_->currentPrepareCheck.reset();
    // The viewer check ends silently; its timer goes with it.
    DropPrepareCheck(viewerCheck_);
    // The seats are emptied without an event; the publishing below then announces the empty lists.
    ClearVideoSeqs();
    room_->SetViewerSpeeches({});
    OnRoomDetailRefreshed();
    PublishSeqs(anchorSeqs_, guestSeqs_, true);
    if (room_ == nullptr) return;
    // The anchor who was live goes back to being in the room: state 1 becomes 2, while state 4
    // stays 4.
    for (PreparePlayUser& anchor : room_->anchors) {
        if (anchor.status != kAnchorAbsent) anchor.status = kAnchorInRoom;
    }
}

// Adds a user once; a null or already listed user is ignored and no reference is taken. A built-in
// picture is set at once, and a fetched one replaces it later if the download succeeds.
void ChatRoomService::AddRoomUser(LiveUserInfo* user, bool refreshSeats) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (user == nullptr || FindRoomUser(user->userId) != nullptr) return;
    // This reference belongs to the room's user list.
    user->AddRef();
    roomUsers_.push_back(user);
    // Gender 1 and 2 choose their own picture, any other value the neutral one.
    const char* picture = user->gender == 1 ? kAvatarMale : user->gender == 2 ? kAvatarFemale : kAvatarDefault;
    user->avatarPath = (app_ ? app_->GetUiResDir() : std::string()) + picture;
    // The address is the sender's claim: only web addresses are fetched.
    if (userFiles_ == nullptr || !IsWebAddress(user->userPhoto)) return;
    // The record stays alive for the answer, and is let go with the answer function whether or not it runs.
    user->AddRef();
    std::shared_ptr<LiveUserInfo> held(user, [](LiveUserInfo* u) { u->Release(); });
    base::WeakToken::Ref alive = alive_.Token();
    // The path is stored even if the service has gone, since the record is held by the answer. The
    // service's own seats are touched only while the token is valid, and published again only on
    // success and if the caller asked for it.
    userFiles_->GetAvatar(kAvatarSmall, base::Url(user->userPhoto),
                          [this, alive, held, refreshSeats](int code, std::string, SvrFile* file) {
                              if (code == 0 && file != nullptr) held->avatarPath = file->GetLocalPath();
                              if (alive.IsValid() && code == 0 && refreshSeats) {
                                  PublishSeqs(anchorSeqs_, guestSeqs_, true);
                              }
                          });
}

// Starts the repeated check that the server still names the own user as the playing anchor. A
// second call while the timer runs changes nothing. The room and user ids are fixed at the start,
// so later ticks compare with these.
void ChatRoomService::CheckIsSelfAnchorPlay() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room_ == nullptr) {
        VKLOG_ERROR(kTagRoom, "%s", kLogSelfCheckNoRoom);
        return;
    }
    if (selfAnchorCheckTimer_ != 0 || timer_ == nullptr) return;
    const std::string roomId = room_->roomId;
    const std::string userId = OwnUserId();
    selfCheckMismatches_ = 0;
    selfCheckNetFailures_ = 0;
    selfAnchorCheckTimer_ =
        timer_->SetRepeatTimer(kSelfCheckMs, [this, roomId, userId](uint64_t) { SelfAnchorCheckTick(roomId, userId); });
    VKLOG_INFO(kTagAnchorCheck, kLogAnchorCheckStart, static_cast<unsigned long long>(selfAnchorCheckTimer_));
}

// One tick asks the server and judges the answer when it comes. A match clears both counters, a
// different anchor is reported straight away, and failed requests are reported at the tenth
// without a match in between. After a room change the ticks do nothing.
void ChatRoomService::SelfAnchorCheckTick(const std::string& roomId, const std::string& userId) {
    if (!IsCurrentRoom(roomId)) return;
    QueryRotatingAnchors(roomId, [this, userId](int code, std::string, std::string anchorId, int64_t) {
        if (code != 0) {
            ++selfCheckNetFailures_;
        } else if (anchorId != userId) {
            ++selfCheckMismatches_;
        } else {
            selfCheckMismatches_ = 0;
            selfCheckNetFailures_ = 0;
            return;
        }
        // The counter is cleared before the event, so each later mismatch is reported anew.
        if (selfCheckMismatches_ >= 1) {
            selfCheckMismatches_ = 0;
            OnSelfAnchorPlayCheck(PlayCheck_Mismatch);
            VKLOG_INFO(kTagAnchorCheck, "%s", kLogUnmatch);
        } else if (selfCheckNetFailures_ >= kNetFailLimit) {
            selfCheckNetFailures_ = 0;
            OnSelfAnchorPlayCheck(PlayCheck_NetFail);
            VKLOG_INFO(kTagAnchorCheck, "%s", kLogNetFail);
        }
    });
}

// Asks which anchor is playing. On failure the callback gets the code with an empty id and a time
// of 0, so the code must be checked before the id is compared.
void ChatRoomService::QueryRotatingAnchors(std::string roomId, Callback<std::string, int64_t> cb) {
    Request(kPathRotatingAnchors, {{"id", roomId}}, Form::kPost,
            [cb = std::move(cb)](int code, const Json::Value& reply) {
                if (!cb) return;
                std::string anchorId;
                int64_t onlineTime = 0;
                const bool read = code == 0 && RoomReply::Read([&] {
                                      const Json::Value& body = RoomReply::Body(reply);
                                      anchorId = RoomReply::Text(body, kKeyAnchorId);
                                      onlineTime = RoomReply::Int64(body, kKeyOnlineTime);
                                  });
                // A request that succeeded but whose body cannot be read is turned into a failure;
                // otherwise an empty id would pass for the server's answer.
                if (code == 0 && !read) code = RoomReply::kBadJson;
                if (code != 0) {
                    cb(code, std::string(), std::string(), 0);
                    return;
                }
                cb(0, std::string(), anchorId, onlineTime);
            });
}

// Notifies at once on each call, then every ten minutes. The timer is created only if none is
// running, so repeated calls do not stack timers.
void ChatRoomService::StartPeriodicNotify() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    OnPeriodicNotify();
    if (periodicNotifyTimer_ != 0 || timer_ == nullptr) return;
    periodicNotifyTimer_ = timer_->SetRepeatTimer(kPeriodicNotifyMs, [this](uint64_t) { OnPeriodicNotify(); });
}

// Touches no room state itself: it copies the group id, with null becoming empty text, and leaves
// the work to the UI thread. Other report types are ignored.
void ChatRoomService::onGroupReportMessage(int reportType, const char* groupId, const char*) {
    if (reportType != kReportRoomDeleted) return;
    // The caller's text lives only during the call.
    const std::string group = groupId ? groupId : "";
    VKLOG_INFO(kTagEvent, kLogRoomDeleted, group.c_str());
    ITrd* trd = trd_.load();
    if (trd == nullptr) {
        VKLOG_ERROR(kTagEvent, kLogNoUiThread, "onGroupReportMessage");
        return;
    }
    base::WeakToken::Ref alive = aliveRef_;
    trd->Post(
        ITrd::kUiThread,
        [this, alive, group](void*) {
            // The post may outlive the service, so the token is tested before the object is used.
            if (alive.IsValid()) OnGroupReport(group);
        },
        nullptr);
}

// Takes the member count from a group notice. Without a thread service the notice is dropped,
// because the room must not be changed from here.
void ChatRoomService::onGroupTipsMessage(const char* groupId, int evtType, int count) {
    const std::string group = groupId ? groupId : "";
    VKLOG_INFO(kTagRoom, kLogTips, group.c_str(), evtType, count);
    ITrd* trd = trd_.load();
    if (trd == nullptr) {
        VKLOG_ERROR(kTagEvent, kLogNoUiThread, "onGroupTipsMessage");
        return;
    }
    // The room and the event's subscribers belong to the UI thread.
    base::WeakToken::Ref alive = aliveRef_;
    trd->Post(
        ITrd::kUiThread,
        [this, alive, group, evtType, count](void*) {
            // The room is compared when the post runs, not when the notice came, so a notice for a
            // room left in the meantime has no effect.
            if (!alive.IsValid() || room_ == nullptr || room_->roomId != group) return;
            // Only event types 1 to 3 update the count; the others are just logged.
            if (evtType < 1 || evtType > 3) return;
            // A negative count is stored as 0.
            room_->nowPerson = std::max(count, 0);
            OnRoomCountChanged(room_);
        },
        nullptr);
}
