// The chat-room service's frame: module life, the current room, the platform request pattern and the received room
// commands' entry.
#include "Service/ChatRoom/ChatRoomService.h"

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/LiveRoomStatus.h"
#include "Service/ChatRoom/LiveUserInfo.h"
#include "Service/ChatRoom/RoomAttrDb.h"
#include "Service/Config/IConfig.h"
#include "Service/Exam/IExamService.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Im/IImService.h"
#include "Service/Que/IQueService.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/Log.h"
#include "base/Url.h"

namespace {

constexpr const char* kTagProto = "proto";
constexpr const char* kLogGetAllRoom = "GetAllRoom";
// Load registers and UnLoad unregisters under this same text, so both must go on using the one
// constant.
constexpr const char* kCmdPrepareReady = "4100";
constexpr const char* kPathRoomDetail = "/learn/app/clientapi/live/queryLiveRoomDetailById.do";
// The code a handler gets when the HTTP service or the session is missing and nothing was sent.
constexpr int kNoTransfer = 1;
constexpr const char* kFlagOn = "1";

// Handlers of other modules' events, removable by type.
struct LoginHandler {
    // A bare pointer that keeps nothing alive, which is why UnLoad has to take the handler off the
    // event before the service goes.
    ChatRoomService* service;
    void operator()() const { service->OnLogin(); }
};
struct QuitHandler {
    ChatRoomService* service;
    void operator()() const { service->OnAppQuit(); }
};

}  // namespace

// Members initialise in declaration order, and the header declares alive_ before aliveRef_, so the
// token exists by the time it is copied here. Swapping those two declarations would break this.
ChatRoomService::ChatRoomService() : attrDb_(std::make_unique<RoomAttrDb>()), aliveRef_(alive_.Token()) {}

// Gives back the references still held: the current room's, then one for each listed user. Timers
// and handlers are not touched here; UnLoad must have ended them before.
ChatRoomService::~ChatRoomService() {
    SetCurRoom(nullptr);
    for (LiveUserInfo* user : roomUsers_) user->Release();
    for (LiveUserInfo* user : cachedUsers_) user->Release();
}

// Caches the modules first, then hooks up the handlers that use them. A module that is not there
// stays null, so its users test the pointer before each call.
void ChatRoomService::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    session_ = Get<IUserSession>();
    if (session_) session_->LoginEvent += LoginHandler{this};
    im_ = Get<Im::IImService>();
    if (im_) im_->AddCustomElemHandler(this);
    app_ = Get<IApp>();
    timer_ = Get<ITimer>();
    http_ = Get<IHttpClient>();
    if (IFileCache* files = Get<IFileCache>()) userFiles_ = files->GetUserCache();
    que_ = Get<IQueService>();
    exam_ = Get<IExamService>();
    trd_.store(Get<ITrd>());
    config_ = Get<IConfig>();
    if (app_) app_->QuitEvent += QuitHandler{this};
    SetCurRoom(nullptr);
    roomPollTimer_ = selfAnchorCheckTimer_ = durationMonitorTimer_ = secretHeartbeatTimer_ = 0;
    if (im_) {
        im_->RegCmdHandler(kCmdPrepareReady,
                           [this](std::string cmd, const Json::Value& request, Im::CmdRespContext* context) {
                               OnPrepareReady(std::move(cmd), request, context);
                           });
    }
    // Unlike the login and quit handlers, these two sit on the service's own events, so UnLoad has
    // no matching removal for them.
    OnUserEnterLeaveNotify += [this](std::string roomId, std::string userId, MemberIdentity identity, bool isIn,
                                     void* info) { OnUserEnterLeave(roomId, userId, identity, isIn, info); };
    OnEnterRoomDone += [this](ChatRoomDetail* room) { OnRoomEntryDone(room); };
    viewerApplyCheckTimer_ = viewerInviteCheckTimer_ = anchorReportTimer_ = viewerReportTimer_ = 0;
    periodicNotifyTimer_ = payRecheckTimer_ = 0;
    roomStatus_ = std::make_unique<LiveRoomStatus>();
    roomStatus_->RoomDeleted += [this](std::string roomId) { OnRoomStatusDelete(roomId); };
}

void ChatRoomService::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Every timer of the service dies here: a tick after Release would reach a deleted service.
    for (uint64_t* timerId :
         {&roomPollTimer_, &selfAnchorCheckTimer_, &viewerApplyCheckTimer_, &viewerInviteCheckTimer_,
          &durationMonitorTimer_, &anchorReportTimer_, &viewerReportTimer_, &secretHeartbeatTimer_,
          &periodicNotifyTimer_, &payRecheckTimer_, &sleepWatchTimer_, &countersOnceTimer_, &ratingTimer_}) {
        // KillTimer takes the id by reference, so going through pointers also zeroes the members
        // themselves.
        KillTimer(*timerId);
    }
    // Closed but not destroyed: the object comes from the constructor, whereas roomStatus_ is
    // reset below and made anew by Load.
    attrDb_->Close();
    DropPrepareCheck(anchorCheck_);
    DropPrepareCheck(viewerCheck_);
    roomStatus_.reset();
    // The handlers given to other modules end with the service.
    if (im_) im_->UnRegCmdHandler(kCmdPrepareReady);
    if (im_) im_->RemoveCustomElemHandler(this);
    // A freshly built handler is enough here, because removal goes by the handler's type and not
    // by the instance that was added.
    if (session_) session_->LoginEvent -= LoginHandler{this};
    if (app_) app_->QuitEvent -= QuitHandler{this};
}

// Id 0 means no timer, so a repeated call does nothing. The id is cleared even when there is no
// timer service.
void ChatRoomService::KillTimer(uint64_t& timerId) {
    if (timerId == 0) return;
    if (timer_) timer_->KillTimer(timerId);
    timerId = 0;
}

// Only subscriptions go here; the timers, the current room and the cached modules stay until
// UnLoad and the destructor.
void ChatRoomService::OnAppQuit() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The quit empties the events the windows and the controller listen to (0 to 23); 24 to 37 keep theirs.
    OnGroupReport.clear();
    OnRoomCountChanged.clear();
    OnDoubleStreamChanged.clear();
    OnApplyNotify.clear();
    OnCancelApplyNotify.clear();
    OnRaiseHandSwitchNotify.clear();
    OnPlayStarted.clear();
    OnPlayStopped.clear();
    OnVideoSeqsChanged.clear();
    OnPrepareCheckNotify.clear();
    OnPrepareCheckResultNotify.clear();
    OnRollCallNotify.clear();
    OnSignInSwitchNotify.clear();
    // This also drops the service's own handler added in Load, so later enter and leave notices no
    // longer reach OnUserEnterLeave through the event. The same holds for OnEnterRoomDone and
    // OnRoomEntryDone below.
    OnUserEnterLeaveNotify.clear();
    OnQuestionnairePushNotify.clear();
    OnExamPushNotify.clear();
    OnApplyListChanged.clear();
    OnStageListChanged.clear();
    OnRoomDetailRefreshed.clear();
    OnEnterRoomDone.clear();
    OnSelfAnchorPlayCheck.clear();
    OnLeaveRoomDone.clear();
    OnPlayStateChanged.clear();
    OnDiscussStatusChanged.clear();
}

void ChatRoomService::OnLogin() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    GetAllRoomIn([](int, std::string, std::vector<std::string>) {});
    // Comes before the two flushes, which send what the room time table has stored.
    InitRoomAttr();
    FlushAnchorReports();
    FlushViewerReports();
}

void ChatRoomService::GetAllRoomIn(Callback<std::vector<std::string>>) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO(kTagProto, "%s", kLogGetAllRoom);
}

// The pointer is borrowed: no reference is added, and a later SetCurRoom may drop the one that
// keeps the room alive. Callers that hold on to it need their own.
ChatRoomDetail* ChatRoomService::GetCurRoom() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    return room_;
}

// Hands out the member itself, so the result is never null. The destructor releases each entry, so
// whatever is put in must bring a reference.
std::vector<LiveUserInfo*>* ChatRoomService::GetCachedList() { return &cachedUsers_; }

// A linear search that gives the first match or null. The result is borrowed from roomUsers_,
// without a new reference.
LiveUserInfo* ChatRoomService::FindRoomUser(std::string userId) {
    for (LiveUserInfo* user : roomUsers_) {
        if (user->userId == userId) return user;
    }
    return nullptr;
}
// The new room is referenced before the old one is released, so passing the current room again is
// harmless: a count of 1 goes to 2 and back to 1. Releasing first would take it to 0 and delete
// the room about to be stored.
void ChatRoomService::SetCurRoom(ChatRoomDetail* room) {
    if (room != nullptr) room->AddRef();
    ChatRoomDetail* old = room_;
    room_ = room;
    // Runs after room_ has changed, so anything the release sets off already sees the new room.
    base::SafeRelease(old);
}

void ChatRoomService::Request(const char* path, std::vector<base::UrlParam> params, Form form, ReplyHandler handler,
                              const std::string& body, int timeoutSec) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (http_ == nullptr || session_ == nullptr) {
        // The handler runs before Request returns, so a caller must have its state ready before
        // calling.
        handler(kNoTransfer, Json::Value::nullSingleton());
        return;
    }
    base::Url url = base::Url::FromPath(path);
    for (base::UrlParam& param : params) {
        // Callers pass raw values: in "a&b" the ampersand is encoded and cannot start another
        // parameter. A value encoded beforehand would be encoded twice.
        param.escape = true;
        url.AddParam(param);
    }
    base::WeakToken::Ref alive = alive_.Token();
    auto reply = [alive, handler = std::move(handler)](int code, Json::Value& value) {
        // A reply that comes after the service is gone ends here without running the handler,
        // which may therefore capture the service.
        if (alive.IsValid()) handler(code, value);
    };
    HttpContext* context = session_->GetAppContext(1);
    // `body` is sent only for kJsonBody; the other two forms ignore it and carry everything in the
    // URL.
    switch (form) {
        case Form::kGet:
            http_->JsonApi(url, std::string(), std::move(reply), context, timeoutSec);
            break;
        case Form::kPost:
            http_->JsonApiPost(url, std::string(), std::move(reply), context, timeoutSec, IHttpClient::kBodyForm);
            break;
        case Form::kJsonBody:
            http_->JsonApiPost(url, body, std::move(reply), context, timeoutSec, IHttpClient::kBodyJson);
            break;
    }
}

// Separate from Request because its handler also takes the reply's message, which JsonApiEx
// delivers. It keeps the same early answer and the same lifetime guard.
void ChatRoomService::RequestRoomDetail(const std::string& roomId, const std::string& appId, int deviceType,
                                        MessageReplyHandler handler) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (http_ == nullptr || session_ == nullptr) {
        handler(kNoTransfer, std::string(), Json::Value::nullSingleton());
        return;
    }
    base::Url url = base::Url::FromPath(kPathRoomDetail);
    // Turns escaping on for the URL as a whole, where Request marks every parameter by itself.
    url.SetEscapeParams(true);
    // WithLocation returns a new vector, which the loop keeps alive until its last pass, so the
    // references into it stay valid.
    for (const base::UrlParam& param : WithLocation({
             {"roomId", roomId},
             {"deviceType", std::to_string(deviceType)},
             {"supportInteractive", kFlagOn},
             {"isSupportAudioLive", kFlagOn},
             {"appId", appId},
             {"dataType", kFlagOn},
         })) {
        url.AddParam(param);
    }
    base::WeakToken::Ref alive = alive_.Token();
    auto reply = [alive, handler = std::move(handler)](int code, std::string message, Json::Value& value) {
        if (alive.IsValid()) handler(code, std::move(message), value);
    };
    http_->JsonApiEx(url, std::string(), std::move(reply), session_->GetAppContext(1), kRequestTimeoutSec);
}
