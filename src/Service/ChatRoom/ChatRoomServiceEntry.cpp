// The chat-room service's room life cycle: entering a room (the room detail with its joined queries), what runs once
// the room is entered (users, seats, caption, room timers, keep-awake, status report), the window's entered and
// leaving steps, leaving and ending a room, the anchor's stop requests, the live list, the counters, the secret-room
// heartbeat and the free-viewing clock of paid rooms.
#include <json/value.h>

#include <algorithm>

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomDetailByAnchor.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/ChatRoom/LiveRoomStatus.h"
#include "Service/ChatRoom/LiveUserInfo.h"
#include "Service/ChatRoom/MemberInfo.h"
#include "Service/ChatRoom/RaiseHandleUserInfo.h"
#include "Service/ChatRoom/RoomReplyRead.h"
#include "Service/ChatRoom/SApplyPlayMem.h"
#include "Service/ChatRoom/SPswLiveUserInfo.h"
#include "Service/ChatRoom/SSwitchCfg.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "Service/Ytx/IYuntx.h"
#include "Util/Log.h"
#include "base/WhenAllTask.h"
#include "win/Clock.h"
#include "win/ExecutionState.h"

namespace {

constexpr const char* kTagEnter = "EnterRoom";
constexpr const char* kTagLeave = "LeaveRoom";
constexpr const char* kTagRoom = "chatRoom";
constexpr const char* kTagPay = "";
constexpr const char* kLogAlreadyIn = "already in room:";
constexpr const char* kLogDetailFail = "query room detail fail";
constexpr const char* kLogVoiceLoginSilent = "voice login gave no answer within %d ms";
constexpr const char* kLogNoVoiceModule = "voice login: no voice-meeting module";
constexpr const char* kLogLeaveNotInRoom = "LeaveRoom not in room";
constexpr const char* kLogLeave = "leaveRoom ===";
constexpr const char* kLogLeaveNotify = "leaveRoomNotify===";
constexpr const char* kLogNotInRoom = "not in room";
constexpr const char* kLogHeartbeatInterval = "secret heartbeat not started: interval %d ms";
constexpr const char* kLogFreeView = "viewer already free view %d";
constexpr const char* kTextNotInRoom = "not in room";
constexpr const char* kTextPlayback = "PC端不支持观看回放";
constexpr const char* kTextSuccess = "success";
constexpr const char* kCaptionQuibra = "Quibra直播";
constexpr const char* kCaptionSchool = "Quibra|vado";
constexpr const char* kAppTessera = "com.velkan.tessera";
constexpr const char* kAppQuibra = "com.velkan.quibra";
constexpr const char* kSettingVoiceLoginWait = "room.ytxLoginWaitMs";

constexpr const char* kPathStopLive = "/learn/app/clientapi/live/stopLive.do";
constexpr const char* kPathTemporaryLeave = "/learn/app/clientapi/live/liveAnchorTemporaryLeave.do";
constexpr const char* kPathCounters = "/learn/app/clientapi/live/queryLiveRoomPersonUpGiftCount.do";
constexpr const char* kPathLiveRooms = "/learn/app/clientapi/live/queryLiveRoomsByStatus.do";
constexpr const char* kFlagOn = "1";

constexpr int kDeviceTypePc = 1;
constexpr int kNotEntered = 1;
// Added to a non-zero statCode so the caller can tell it from codes such as kNotEntered. A
// statCode of 2 reaches the callback as 12.
constexpr int kStatCodeOffset = 10;
constexpr int kStatusPlayback = 3;
constexpr int kVasFailed = 4097;
constexpr int kEnterpriseLimit = 4098;
// Code the join receives when the voice login stays unanswered for the whole wait. It counts as a
// failure, unlike a missing voice module, which adds 0.
constexpr int kVoiceLoginSilent = 5;
constexpr int kDefaultVoiceLoginWaitMs = 15000;
// Must equal the number of results QueryRoomParts adds on each path through it. A new part needs
// this raised, and every branch of that part must add exactly one result.
constexpr int kRoomParts = 9;
constexpr int kRaiseHandPageSize = 10000;
constexpr int kSpeakListPageSize = 10000;
constexpr int kCountersFirstMs = 100;
constexpr int kRoomPollMs = 15000;
constexpr int kRatingCheckMs = 10000;
constexpr int kLiveListTimeoutSec = 60;
// While a payment is still in progress at the end of the free time, the state is looked at again
// at this interval.
constexpr int kPayRecheckRetryMs = 100;
constexpr int kPaid = 2;
constexpr int kPaying = 1;
constexpr int kUnpaid = 0;
constexpr int kStageViewer = 3;  // status of a playing viewer on the stage
constexpr int kSecretHeartbeatType = 1;

// A room record held for as long as a pending step needs it.
std::shared_ptr<ChatRoomDetail> Hold(ChatRoomDetail* room) {
    // The AddRef here is paired with the Release in the deleter, so a copy captured by a callback
    // keeps the record valid even after the room has been left.
    room->AddRef();
    return std::shared_ptr<ChatRoomDetail>(room, [](ChatRoomDetail* r) { r->Release(); });
}

// The user's record in the room's enter and leave messages (one reference).
SPswLiveUserInfo* NewPresence(const ChatRoomDetail& room, IUserSession* session) {
    // The caller owns the one reference and releases it after sending. Without a session the name
    // and enterprise id keep their initial values.
    auto* info = new SPswLiveUserInfo;
    info->status = room.authorizeStatus;
    info->secretType = room.secretType;
    if (session != nullptr) {
        info->name = session->GetPersonInfo().userName;
        info->enterpriseId = session->GetUserInfo().enterpriseId;
    }
    return info;
}

}  // namespace

// Entry runs in stages: QueryRoomDetail loads the detail, QueryRoomParts adds the joined queries,
// and only then does the callback below make the room current. Until that point room_ stays null
// and entering_ alone blocks a second entry.
void ChatRoomService::EnterRoom(std::string roomId, RoomCallback cb) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // One room at a time: a room current or one being entered refuses a second entry without a request.
    if (room_ != nullptr || entering_) {
        // With a room current its id is reported, otherwise the id of the entry still under way.
        const std::string text = kLogAlreadyIn + (room_ != nullptr ? room_->roomId : enteringRoomId_);
        VKLOG_ERROR(kTagEnter, "%s", text.c_str());
        if (cb) cb(kNotEntered, text, nullptr);
        return;
    }
    entering_ = true;
    enteringRoomId_ = roomId;
    const std::string appId = session_ ? session_->GetUserInfo().appId : std::string();
    // The lambda uses this without a check of its own because QueryRoomDetail tests its weak token
    // before passing a result on. If the service is gone by then, the caller's callback is not run
    // at all.
    QueryRoomDetail(
        roomId, appId, kDeviceTypePc, [this, cb = std::move(cb)](int code, std::string text, ChatRoomDetail* room) {
            // Cleared before any of the checks below, so an entry that fails or is refused does
            // not block the next attempt.
            entering_ = false;
            enteringRoomId_.clear();
            if (code != 0) {
                VKLOG_ERROR(kTagEnter, "%s", kLogDetailFail);
                if (cb) cb(code, text, room);
                return;
            }
            // The request worked but the room itself reports a state that bars entry. The record
            // is still passed on, so the caller can read its details.
            if (room->statCode != 0) {
                if (cb) cb(room->statCode + kStatCodeOffset, text, room);
                return;
            }
            if (room->status == kStatusPlayback) {
                if (cb) cb(kNotEntered, kTextPlayback, room);
                return;
            }
            // Joining the IM room needs no step of its own: the group is joined with the session.
            SetCurRoom(room);
            // The room just made current must not inherit a self-anchor check started earlier.
            KillTimer(selfAnchorCheckTimer_);
            if (room->discussStatus == Discuss_Running) {
                // remainTime arrives in milliseconds as of parseTick, and the joined queries have
                // used up some of it since. The difference is signed, so a countdown already over
                // gives a negative number and not a huge one.
                const int64_t remaining =
                    static_cast<int64_t>(room->remainTime) - static_cast<int64_t>(win::NowMs() - room->parseTick);
                // From here on the field holds whole seconds, with 1 as the least. With 90000 ms
                // and 2500 ms elapsed, 87500 is left and becomes 87; 900 or -400 left becomes 1.
                // It has to be set before StartCountdown is called.
                room->remainTime = remaining <= 1000 ? 1 : static_cast<int>(remaining / 1000);
                if (auto* discuss = Get<IGroupDiscuss>()) discuss->StartCountdown();
            }
            OnEnterRoomDone(room);
            if (cb) cb(0, kTextSuccess, room_);
        });
}

// Loads the record in two rounds. The operation list and the room detail fill it side by side, and
// only when both are in does QueryRoomParts start, since it chooses its queries by imFunction,
// identity and discussStatus.
void ChatRoomService::QueryRoomDetail(std::string roomId, std::string appId, int deviceType, RoomCallback cb) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    auto* record = new ChatRoomDetail;
    // Takes over the reference from new without another AddRef. The pointer handed to the callback
    // is therefore borrowed, and a receiver that wants to keep the record must add its own
    // reference.
    std::shared_ptr<ChatRoomDetail> room(record, [](ChatRoomDetail* r) { r->Release(); });
    base::WeakToken::Ref alive = alive_.Token();
    auto first = WhenAllTask::Create(2, [this, alive, room, cb = std::move(cb)](int code, std::string text) {
        // The requests can outlive the service, so the token is tested before this is touched.
        if (!alive.IsValid()) return;
        if (code != 0) {
            if (cb) cb(code, text, room.get());
            return;
        }
        QueryRoomParts(room.get(), cb);
    });
    QueryVasOperationList([room, first](int code, std::string text, bool im, bool tobPayment) {
        if (code != 0) {
            // The request's own code is replaced by kVasFailed, so the caller can tell which of
            // the two queries failed; the text is passed on as it came.
            first->AddResult(kVasFailed, text);
            return;
        }
        room->imFunction = im;
        room->tobPaymentFunction = tobPayment;
        first->AddResult(0);
    });
    // The same join is handed to ReadRoomDetail, which has to add the second of the two results,
    // on failure as well.
    RequestRoomDetail(roomId, appId, deviceType, [room, first](int code, std::string text, const Json::Value& reply) {
        ReadRoomDetail(code, text, reply, room.get(), first);
    });
}

// Starts nine parts that may finish in any order and gathers them in one join. Parts write into
// the shared record as they arrive, while work that needs two parts together waits for the join's
// callback.
void ChatRoomService::QueryRoomParts(ChatRoomDetail* record, RoomCallback cb) {
    std::shared_ptr<ChatRoomDetail> room = Hold(record);
    base::WeakToken::Ref alive = alive_.Token();
    auto join = WhenAllTask::Create(kRoomParts, [this, alive, room, cb = std::move(cb)](int code, std::string) {
        if (!alive.IsValid()) return;
        if (code == 0) {
            // Merging waits for the join because the playing viewers and the raised hands come
            // from separate queries. A viewer already in preparedViewers is skipped by user id, so
            // nobody is on the stage twice; the others are added as copies with status 3.
            for (const PreparePlayUser& viewer : playingViewers_) {
                if (FindInVector(room->preparedViewers, viewer.userId) != room->preparedViewers.end()) continue;
                PreparePlayUser onStage = viewer;
                onStage.status = kStageViewer;
                room->preparedViewers.push_back(onStage);
            }
            // Raised hands may arrive before the switches do, so the waiting list is filled
            // regardless and emptied here when applying turns out to be closed.
            if (!room->viewerApplyOpen) room->viewerApplies.clear();
        }
        // The part's error text is dropped; the caller gets the code with an empty text.
        if (cb) cb(code, std::string(), room.get());
    });
    const std::string roomId = room->roomId;
    // 1. The enterprise's viewer limit.
    if (room->identity == Member_Viewer) {
        CheckViewerReachEnterpriseLimit(roomId, [join](int, std::string, bool pass) {
            // Only the pass flag decides here. The query's own code is ignored, so a result
            // without pass ends the entry with kEnterpriseLimit.
            join->AddResult(pass ? 0 : kEnterpriseLimit, std::string());
        });
    } else {
        join->AddResult(0);
    }
    // 2. The voice-meeting login.
    if (room->imFunction) {
        AddVoiceLogin(join);
    } else {
        join->AddResult(0);
    }
    // 3. The room's switches.
    QueryRotatingPlayStatus(roomId, [room, join](int code, std::string text, SSwitchCfg& config) {
        // On failure the switches keep the record's earlier values, and the failing code goes to
        // the join.
        if (code == 0) {
            room->anchorApplyOpen = config.microphoneStatus;
            room->viewerApplyOpen = config.raiseHandStatus;
            room->signInOpen = config.signStatus;
        }
        join->AddResult(code, text);
    });
    // 4. The anchors' applications.
    QueryRotatingApplyList(roomId, [room, join](int code, std::string text, std::vector<SApplyPlayMem*>& applies) {
        if (code == 0) {
            for (const SApplyPlayMem* apply : applies) {
                // Name, id and avatar are copied into the record, so nothing in it points back at
                // the query's own objects.
                room->anchorApplies.emplace_back(apply->anchorId, apply->anchorName, apply->avatar);
            }
        }
        join->AddResult(code, text);
    });
    // 5. The viewers playing now.
    playingViewers_.clear();
    QueryPlayingViewers(roomId, [this, alive, join](int code, std::string text, std::vector<MemberInfo*> viewers) {
        // playingViewers_ belongs to the service, unlike the room record held by the other parts,
        // so the token must be valid before it is written. The result is added either way.
        if (code == 0 && alive.IsValid()) {
            for (const MemberInfo* viewer : viewers) {
                playingViewers_.emplace_back(viewer->userId, viewer->userName, viewer->userPhoto);
            }
        }
        join->AddResult(code, text);
    });
    // 6. The raised hands: on stage, the one being checked, waiting.
    QueryRaiseHandList(roomId, 0, kRaiseHandPageSize,
                       [room, join](int code, std::string text, const std::vector<RaiseHandleUserInfo*>& hands) {
                           if (code == 0) {
                               for (const RaiseHandleUserInfo* hand : hands) {
                                   PreparePlayUser user(hand->userId, hand->userName, hand->userPhoto,
                                                        Type_ViewerApply);
                                   if (hand->status == 2) {
                                       room->preparedViewers.push_back(user);
                                   } else if (hand->status == 1) {
                                       // Only one viewer can be under check. The first hand with
                                       // status 1 is kept, and further ones are passed over.
                                       if (!room->currentPrepareCheck) {
                                           room->currentPrepareCheck = std::make_unique<PreparePlayUser>(user);
                                       }
                                   } else if (hand->status == 0) {
                                       room->viewerApplies.push_back(user);
                                   }
                               }
                           }
                           join->AddResult(code, text);
                       });
    // 7. and 8. The questionnaires and exams of the user's side.
    if (room->identity == Member_Manager || room->identity == Member_Viewer) {
        QueryViewerQuestionnaires(room.get(), join->TaskCallback());
        QueryViewerExams(room.get(), join->TaskCallback());
    } else if (room->identity == Member_Anchor || room->identity == Member_RoomAdmin) {
        QueryAnchorQuestionnaires(room.get(), join->TaskCallback());
        QueryAnchorExams(room.get(), join->TaskCallback());
    } else {
        join->AddResult(0);
        join->AddResult(0);
    }
    // 9. The discussion's speak list during the speech stage.
    IGroupDiscuss* discuss = room->discussStatus == Discuss_Speech ? Get<IGroupDiscuss>() : nullptr;
    // The list is fetched only in the speech stage and only if the discussion module exists;
    // otherwise the part counts as done.
    if (discuss != nullptr) {
        discuss->GetSpeakList(
            roomId, 0, kSpeakListPageSize,
            [this, alive, room, join](int code, std::string text, const std::vector<ViewerSpeechInfo*>& speeches) {
                if (code == 0 && alive.IsValid()) {
                    room->SetViewerSpeeches(speeches);
                    OnRoomDetailRefreshed();
                }
                join->AddResult(code, text);
            });
    } else {
        join->AddResult(0);
    }
    const std::string appId = session_ != nullptr ? session_->GetUserInfo().appId : std::string();
    room->isTesseraApp = appId == kAppTessera;
    // The partner app is a deployment's setting; an empty one never matches the empty app.
    const ConfigStore* settings = config_ != nullptr ? config_->GlobalStore() : nullptr;
    const std::string halden = settings != nullptr ? settings->Find(kHaldenAppIdKey, "") : std::string();
    room->isHalden = !halden.empty() && appId == halden;
}

// Adds exactly one result to the join, whether the login answers, fails or stays silent. Without
// this limit a login that gives no answer would hold up the whole room entry.
void ChatRoomService::AddVoiceLogin(const std::shared_ptr<WhenAllTask>& join) {
    IYuntx* voice = Get<IYuntx>();
    if (voice == nullptr || timer_ == nullptr) {
        VKLOG_ERROR(kTagEnter, "%s", kLogNoVoiceModule);
        // Counted as success, so the room can still be entered without voice.
        join->AddResult(0);
        return;
    }
    ConfigStore* settings = config_ != nullptr ? config_->GlobalStore() : nullptr;
    int waitMs = settings != nullptr ? settings->GetInt(kSettingVoiceLoginWait, kDefaultVoiceLoginWaitMs)
                                     : kDefaultVoiceLoginWaitMs;
    // A zero or negative setting would end the wait at once, so it falls back to the default of 15
    // seconds.
    if (waitMs <= 0) waitMs = kDefaultVoiceLoginWaitMs;
    // Whichever comes first, the answer or the wait's end, adds the one result; the other is dropped.
    struct Pending {
        std::shared_ptr<WhenAllTask> join;
        uint64_t timerId = 0;
    };
    // Shared by the timer and the login callback. Whoever takes join out first leaves null behind
    // for the other. With a 15 s wait, an answer after 3 s takes it and kills the timer, while one
    // after 20 s finds null and returns.
    auto pending = std::make_shared<Pending>();
    pending->join = join;
    ITimer* timer = timer_;
    pending->timerId = timer->SetOnceTimer(waitMs, [pending, waitMs](uint64_t) {
        // The timer has fired, so its id is dropped and cannot be used to kill another timer
        // later.
        pending->timerId = 0;
        if (auto taken = std::exchange(pending->join, nullptr)) {
            VKLOG_ERROR(kTagEnter, kLogVoiceLoginSilent, waitMs);
            taken->AddResult(kVoiceLoginSilent);
        }
    });
    base::WeakToken::Ref alive = alive_.Token();
    voice->YLogin([this, alive, pending](int code, std::string text) {
        auto taken = std::exchange(pending->join, nullptr);
        if (!taken) return;
        // Only the timer call needs the service alive. The result is added even when it is gone,
        // and the join's own callback then stops at its token check.
        if (alive.IsValid() && timer_ != nullptr) timer_->KillTimer(std::exchange(pending->timerId, 0));
        taken->AddResult(code, text);
    });
}

// Sets up everything that runs while the room is current. LeaveRoom undoes the timers, the
// keep-awake request and the status report, so whatever is started here needs its counterpart
// there.
void ChatRoomService::OnRoomEntryDone(ChatRoomDetail* room) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room == nullptr) return;
    // 1. The members on the stage are the room's first users.
    for (const PreparePlayUser& viewer : room->preparedViewers) {
        auto* user = new LiveUserInfo;
        user->userId = viewer.userId;
        user->userName = viewer.userName;
        user->userPhoto = viewer.userPhoto;
        AddRoomUser(user, false);
        // Drops the creator's reference once AddRoomUser has returned; user must not be used after
        // this.
        user->Release();
    }
    // 2. The seats.
    anchorSeqs_ = room->seats;
    // Guest seats of an earlier room must not carry over. RebuildVideoSeqs then runs only for the
    // user who is this room's live anchor.
    guestSeqs_.clear();
    if (OwnUserId() == room->liveAnchor.userId) RebuildVideoSeqs();
    ParseSeqs(anchorSeqs_);
    // 3. The caption.
    const SessionUserInfo* user = session_ != nullptr ? &session_->GetUserInfo() : nullptr;
    const std::string appId = user != nullptr ? user->appId : std::string();
    // The first match wins: the kAppTessera app keeps its caption even for a school live, and a
    // school live beats the app's own name. An empty app id or kAppQuibra falls through to the
    // default.
    if (appId == kAppTessera) {
        room->appCaption = kCaptionQuibra;
    } else if (room->isSchoolLive) {
        room->appCaption = kCaptionSchool;
    } else if (!appId.empty() && appId != kAppQuibra) {
        // user cannot be null here, since a non-empty appId was read from it.
        room->appCaption = user->appName;
    } else {
        room->appCaption = kCaptionQuibra;
    }
    // 4. to 6. The counters at once and, for the anchor side, every 15 s; the rating check of those not on air.
    const std::string roomId = room->roomId;
    if (timer_ != nullptr) {
        // Each timer is killed before it is set again, so running this step twice does not leave
        // two of them going.
        KillTimer(countersOnceTimer_);
        countersOnceTimer_ = timer_->SetOnceTimer(kCountersFirstMs, [this, roomId](uint64_t) {
            countersOnceTimer_ = 0;
            RefreshCounters(roomId);
        });
        KillTimer(roomPollTimer_);
        // Viewers get only the single refresh above; every other identity also polls.
        if (room->identity != Member_Viewer) {
            roomPollTimer_ = timer_->SetRepeatTimer(kRoomPollMs, [this, roomId](uint64_t) { RefreshCounters(roomId); });
        }
        KillTimer(ratingTimer_);
        if (room->identity != Member_RoomAdmin && OwnUserId() != room->liveAnchor.userId) {
            // The timer and the answer may come after the room is left, so they hold the record
            // itself and do not go through room_.
            std::shared_ptr<ChatRoomDetail> rated = Hold(room);
            ratingTimer_ = timer_->SetOnceTimer(kRatingCheckMs, [this, rated](uint64_t) {
                ratingTimer_ = 0;
                QueryRatingStatus(rated->roomId, [rated](int code, std::string, bool alreadyRated) {
                    // A failed query leaves needRating as it was.
                    if (code == 0) rated->needRating = !alreadyRated;
                });
            });
        }
    }
    // 7. Keep the computer awake while in the room.
    if (win::SetThreadExecutionState(win::ES_CONTINUOUS | win::ES_AWAYMODE_REQUIRED | win::ES_DISPLAY_REQUIRED |
                                     win::ES_SYSTEM_REQUIRED) == 0) {
        win::SetThreadExecutionState(win::ES_CONTINUOUS | win::ES_SYSTEM_REQUIRED);
    }
    // 8. The room-status report.
    if (roomStatus_) roomStatus_->EnterRoom();
}

void ChatRoomService::RefreshCounters(const std::string& roomId) {
    QueryPersonUpGiftCount(roomId, [this, roomId](int code, std::string, int nowPerson, int giftCount, int upCount) {
        // The answer may arrive after the room was left or changed, so it is applied only if its
        // room is still the current one.
        if (code != 0 || !IsCurrentRoom(roomId)) return;
        room_->nowPerson = nowPerson;
        room_->giftCount = giftCount;
        // Unlike the other two counters, this one does not go down on a refresh. With 120 held, an
        // answer of 115 leaves 120 and one of 130 raises it.
        room_->upCount = std::max(room_->upCount, upCount);
        OnRoomCountChanged(room_);
    });
}

// Announces the user and starts what depends on the identity. room_ is tested again after each
// call out, because a handler that leaves the room would set it to null.
void ChatRoomService::OnRoomEntered() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room_ == nullptr) return;
    // A page number above 0 means a file is open in the room, so the newcomer is taken to the
    // anchor's current page before the enter message goes out.
    if (room_->filePageNo > 0 && !room_->liveAnchor.userId.empty()) {
        OnWebFilePageNotify(room_->liveAnchor.userId, room_->fileId, room_->filePageNo);
        if (room_ == nullptr) return;
    }
    SPswLiveUserInfo* info = NewPresence(*room_, session_);
    SendUserEnterMsg(room_->roomId, OwnUserId(), static_cast<MemberIdentity>(room_->identity), info);
    info->Release();
    if (room_ == nullptr) return;
    // Periodic notices are sent only by an anchor in live mode 0, the free-viewing check runs only
    // for viewers, and the heartbeat depends on the room's secret type alone.
    if (room_->identity == Member_Anchor && room_->liveMode == 0) StartPeriodicNotify();
    if (room_ != nullptr && room_->identity == Member_Viewer) CheckIsPayLiveRoom();
    if (room_ != nullptr && room_->secretType == kSecretHeartbeatType) StartSecretHeartbeat(room_->heartbeatTime);
}

void ChatRoomService::StartSecretHeartbeat(int intervalMs) {
    // The old heartbeat stops even if the new interval is refused, so no timer goes on with an
    // outdated interval.
    KillTimer(secretHeartbeatTimer_);
    if (intervalMs <= 0 || timer_ == nullptr) {
        VKLOG_WARN(kTagRoom, kLogHeartbeatInterval, intervalMs);
        return;
    }
    secretHeartbeatTimer_ = timer_->SetRepeatTimer(intervalMs, [this](uint64_t) {
        // A tick that finds no current room ends the heartbeat itself, in case the room was closed
        // without its timers being killed.
        if (room_ == nullptr) {
            KillTimer(secretHeartbeatTimer_);
            return;
        }
        SecretHeartbeat(room_->roomId, nullptr);
    });
}

void ChatRoomService::OnRoomLeaving() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The file notice needs the record, so this step has to run before room_ is cleared. The
    // reports and the heartbeat are stopped even without a room.
    if (room_ != nullptr) OnWebFileCloseNotify(room_->liveAnchor.userId, room_->fileId);
    KillAnchorReport();
    KillViewerReport();
    KillTimer(secretHeartbeatTimer_);
}

void ChatRoomService::KillRoomTimers() {
    // Goes through the addresses of the members, so KillTimer gets each member itself and not a
    // copy of its id. A new room timer has to be added to this list, or it would run on after the
    // room is left.
    for (uint64_t* timerId : {&roomPollTimer_, &selfAnchorCheckTimer_, &periodicNotifyTimer_, &payRecheckTimer_,
                              &secretHeartbeatTimer_, &countersOnceTimer_, &ratingTimer_}) {
        KillTimer(*timerId);
    }
}

// Works from the inside out: record the free viewing, stop timers and playback, send the leave
// message, answer the caller, and only then clear the room. The callback and OnLeaveRoomDone
// therefore run before room_ is set to null here.
void ChatRoomService::LeaveRoom(ResultCallback cb) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room_ == nullptr) {
        VKLOG_ERROR(kTagLeave, "%s", kLogLeaveNotInRoom);
        // Leaving without a room counts as success with code 0, whereas EndRoom answers the same
        // case with kNotEntered.
        if (cb) cb(0, kTextNotInRoom);
        return;
    }
    VKLOG_INFO(kTagLeave, "%s", kLogLeave);
    // Leaving the IM room needs no step of its own, as joining it did not.
    const int code = 0;
    const std::string text = kTextSuccess;
    // Reads room_ and its parseTick, so it must come before SetCurRoom(nullptr).
    RecordFreeViewTime();
    KillRoomTimers();
    OnAnchorPlayReset();
    OnAnchorPlayStopped();
    if (auto* discuss = Get<IGroupDiscuss>()) discuss->StopCountdown();
    VKLOG_INFO(kTagLeave, "%s", kLogLeaveNotify);
    // Tested again because the playback and countdown steps above call out and could have ended
    // the room.
    if (room_ != nullptr) {
        SPswLiveUserInfo* info = NewPresence(*room_, session_);
        SendUserLeaveMsg(room_->roomId, OwnUserId(), static_cast<MemberIdentity>(room_->identity), info);
        info->Release();
    }
    // ES_CONTINUOUS alone withdraws the keep-awake request made in OnRoomEntryDone, so the
    // computer may sleep again.
    win::SetThreadExecutionState(win::ES_CONTINUOUS);
    if (cb) cb(code, text);
    OnLeaveRoomDone();
    ResetLiveState();
    SetCurRoom(nullptr);
    if (roomStatus_) roomStatus_->LeaveRoom();
}

// Ends the live on the server and tells the caller at once. The 0 means that the requests were
// sent, not that they succeeded, since both go out without a callback.
void ChatRoomService::EndRoom(ResultCallback cb) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room_ == nullptr) {
        VKLOG_ERROR(kTagLeave, "%s", kLogNotInRoom);
        if (cb) cb(kNotEntered, kTextNotInRoom);
        return;
    }
    // Stopped first, so no further counter poll is sent for a live that is being ended.
    KillTimer(roomPollTimer_);
    const std::string roomId = room_->roomId;
    StopLive(roomId, nullptr);
    QueryRoomFraction(roomId, nullptr);
    if (cb) cb(0, kTextSuccess);
    OnLeaveRoomDone();
}

void ChatRoomService::StopLive(std::string roomId, ResultCallback cb) {
    CodeRequest(kPathStopLive, {{"roomId", roomId}}, std::move(cb), false);
}

void ChatRoomService::AnchorTemporaryLeave(std::string roomId, ResultCallback cb) {
    CodeRequest(kPathTemporaryLeave, {{"roomId", roomId}}, std::move(cb), false);
}

void ChatRoomService::QueryPersonUpGiftCount(std::string roomId, const CountersCallback& cb) {
    Request(kPathCounters, {{"roomId", roomId}}, Form::kPost, [cb](int code, const Json::Value& reply) {
        if (!cb) return;
        int nowPerson = 0;
        int giftCount = 0;
        int upCount = 0;
        // A reply that cannot be read turns into kBadJson. The callback then gets three zeros,
        // even if some of the values had been read before the failure.
        if (code == 0 && !RoomReply::Read([&] {
                const Json::Value& body = RoomReply::Body(reply);
                nowPerson = RoomReply::TextInt(body, "nowPerson");
                giftCount = RoomReply::TextInt(body, "giftCount");
                upCount = RoomReply::TextInt(body, "upCount");
            })) {
            code = RoomReply::kBadJson;
        }
        if (code != 0) {
            cb(code, RoomReply::ErrorText(code, reply), 0, 0, 0);
            return;
        }
        cb(0, std::string(), nowPerson, giftCount, upCount);
    });
}

void ChatRoomService::QueryLiveRooms(int curPage, int numPerPage, RoomListCallback cb) {
    QueryLiveRoomsByStatus(curPage, numPerPage, std::move(cb));
}

void ChatRoomService::QueryLiveRoomsByStatus(int curPage, int numPerPage, RoomListCallback cb) {
    Request(
        kPathLiveRooms,
        {{"curPage", std::to_string(curPage)},
         {"numPerPage", std::to_string(numPerPage)},
         {"tabType", kFlagOn},
         {"supportInteractive", kFlagOn},
         {"includeSchoolLive", kFlagOn},
         {"isSupportAudioLive", kFlagOn}},
        Form::kPost,
        [cb = std::move(cb)](int code, const Json::Value& reply) {
            // Without a callback the reply is not parsed at all, so no room objects are created
            // that would need releasing.
            if (!cb) return;
            std::vector<ChatRoomDetailByAnchor*> rooms;
            if (code == 0 && !ParseLiveRoomList(reply, rooms)) code = RoomReply::kBadJson;
            if (code != 0) {
                cb(code, std::string(), {});
                return;
            }
            cb(0, std::string(), rooms);
            // The rooms are released as soon as the callback returns, so a receiver that keeps one
            // must take its own reference.
            RoomReply::ReleaseAll(rooms);
        },
        std::string(), kLiveListTimeoutSec);
}

// Decides how much free viewing a viewer of an unpaid room has left. Earlier stays count, because
// freeViewTime_ is kept per room id beyond a single visit.
void ChatRoomService::CheckIsPayLiveRoom() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (room_ == nullptr || room_->identity != Member_Viewer || room_->isFree) return;
    if (room_->payState == kPaid) {
        // Once paid, the recorded time no longer matters and is forgotten.
        freeViewTime_.erase(room_->roomId);
        return;
    }
    uint32_t used = 0;
    if (auto it = freeViewTime_.find(room_->roomId); it != freeViewTime_.end()) {
        used = it->second;
        VKLOG_INFO(kTagPay, kLogFreeView, static_cast<int>(used));
    }
    // The notice gets whole minutes: a freeTime of 300000 ms is passed as 5. It states the full
    // allowance, not what is left of it.
    OnPayRoomNotify(room_->freeTime / 60000, room_->payFee);
    if (room_ == nullptr) return;
    // Signed 64-bit, because used can exceed freeTime and an unsigned difference would wrap. With
    // 300000 allowed and 120000 used, the recheck runs after 180000 ms; with 320000 used, the
    // result is -20000 and the time is up at once.
    const int64_t left = static_cast<int64_t>(room_->freeTime) - static_cast<int64_t>(used);
    if (left > 0) {
        StartPayRecheck(static_cast<int>(left));
    } else {
        OnPayRoomTimeUp();
    }
}

void ChatRoomService::StartPayRecheck(int milliseconds) {
    if (room_ == nullptr || timer_ == nullptr) return;
    KillTimer(payRecheckTimer_);
    // The payment state is read when the timer fires, not when it is set, so a payment made
    // meanwhile counts. Unpaid ends the free viewing, paying checks again after 100 ms, and paid
    // lets the timer lapse.
    payRecheckTimer_ = timer_->SetOnceTimer(milliseconds, [this](uint64_t) {
        payRecheckTimer_ = 0;
        if (room_ == nullptr) return;
        if (room_->payState == kUnpaid) {
            OnPayRoomTimeUp();
        } else if (room_->payState == kPaying) {
            StartPayRecheck(kPayRecheckRetryMs);
        }
    });
}

// Adds this stay to the room's total in milliseconds, which CheckIsPayLiveRoom subtracts on the
// next entry. The stay is counted from parseTick, when the detail was read.
void ChatRoomService::RecordFreeViewTime() {
    if (room_ == nullptr || room_->identity != Member_Viewer || room_->isFree || room_->payState == kPaid) return;
    const auto used = static_cast<uint32_t>(win::NowMs() - room_->parseTick);
    auto it = freeViewTime_.find(room_->roomId);
    if (it == freeViewTime_.end()) {
        freeViewTime_[room_->roomId] = used;
    } else if (it->second < static_cast<uint32_t>(std::max(room_->freeTime, 0))) {
        it->second += used;
    }
}
