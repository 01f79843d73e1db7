// The room-status report: the hourly timer, the report with its retries and the request.
#include "Service/ChatRoom/LiveRoomStatus.h"

#include <json/json.h>

#include "Module/ModuleManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/Log.h"
#include "base/Url.h"

namespace {

// An hourly timer looks up the room the user is in and asks the platform for its status. A failed
// request goes round through a one-shot timer, while an answer with a status above 1 stops
// everything and fires RoomDeleted. Timers and replies hold a plain pointer to the object, so Stop
// both kills the timers and invalidates the shared token they test before touching any state. A
// timer id of 0 means that no such timer is set.
constexpr const char* kTag = "roomStatus";
constexpr const char* kLogEnter = "LiveRoomStatus::EnterRoom";
constexpr const char* kLogLeave = "LiveRoomStatus::LeaveRoom";
// The room counts as gone from this status on.
constexpr int kLastLiveStatus = 1;
// The completion's code when no request could be sent.
constexpr int kNoTransfer = -1;
// The application server's request context.
constexpr int kAppServer = 1;

}  // namespace

LiveRoomStatus::LiveRoomStatus() : timer_(Get<ITimer>()) {}

LiveRoomStatus::~LiveRoomStatus() { Stop(); }

void LiveRoomStatus::EnterRoom() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO(kTag, "%s", kLogEnter);
    Stop();
    if (timer_ == nullptr) return;
    // The tick reads the current room itself, so no room id has to be known on entry.
    timerId_ = timer_->SetRepeatTimer(kReportIntervalMs, [this](uint64_t) { OnTick(); });
}

void LiveRoomStatus::LeaveRoom() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO(kTag, "%s", kLogLeave);
    Stop();
    // Stop alone keeps roomId_; only leaving clears it.
    roomId_.clear();
}

// Safe to call repeatedly, since both ids go back to 0 once their timers are killed.
void LiveRoomStatus::Stop() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    KillRetry();
    // Replies still on their way belong to the report just stopped.
    alive_.Invalidate();
    if (timerId_ == 0) return;
    if (timer_ != nullptr) timer_->KillTimer(timerId_);
    timerId_ = 0;
}

void LiveRoomStatus::KillRetry() {
    if (retryTimerId_ == 0) return;
    if (timer_ != nullptr) timer_->KillTimer(retryTimerId_);
    retryTimerId_ = 0;
}

void LiveRoomStatus::OnTick() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    IChatRoom* chatRoom = Get<IChatRoom>();
    if (chatRoom == nullptr) return;
    ChatRoomDetail* room = chatRoom->GetCurRoom();
    // With no current room the hourly timer ends itself, and only another EnterRoom starts it
    // again.
    if (room == nullptr) {
        Stop();
        return;
    }
    // A retry of the last hour still armed gives way to this hour's report.
    KillRetry();
    // Set before the request goes out, because the reply compares its own room id with this one.
    roomId_ = room->roomId;
    Report(kRetries, roomId_);
}

void LiveRoomStatus::Report(int retriesLeft, std::string roomId) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    base::WeakToken::Ref alive = alive_.Token();
    PostStatus(roomId, [this, alive, retriesLeft, roomId](int code, std::string) {
        // Sends carry 3, 2, 1 and then 0 retries left, so a report makes at most four requests; a
        // failure at 0 arms nothing.
        if (!alive.IsValid() || code == 0 || retriesLeft <= 0 || timer_ == nullptr) return;
        retryTimerId_ = timer_->SetOnceTimer(kRetryDelayMs, [this, alive, retriesLeft, roomId](uint64_t) {
            if (!alive.IsValid()) return;
            // The one-shot timer has fired, so its id is dropped before Report can arm the next
            // one.
            retryTimerId_ = 0;
            Report(retriesLeft - 1, roomId);
        });
    });
}

void LiveRoomStatus::PostStatus(std::string roomId, Completion done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    IHttpClient* http = Get<IHttpClient>();
    IUserSession* session = Get<IUserSession>();
    if (http == nullptr || session == nullptr) {
        // Runs before PostStatus returns, and the nonzero code takes Report through the same
        // delayed retries as a failed request.
        if (done) done(kNoTransfer, std::string());
        return;
    }
    base::Url url = base::Url::FromPath(kPath);
    url.AddParam({"roomId", roomId, true});
    base::WeakToken::Ref alive = alive_.Token();
    auto reply = [this, alive, roomId, done = std::move(done)](int code, Json::Value& value) {
        if (!alive.IsValid()) return;
        // Only the room still reported can be declared gone.
        if (code == 0 && value.isObject() && roomId == roomId_) {
            const Json::Value& body = value["body"];
            // A body that isn't an object yields a null status, which fails the integer test
            // below, so a malformed answer never declares the room gone.
            const Json::Value& status = body.isObject() ? body["status"] : Json::Value::nullSingleton();
            if (status.isIntegral() && status.asInt64() > kLastLiveStatus) {
                // Copied because a RoomDeleted handler may call LeaveRoom, which clears roomId_.
                const std::string deleted = roomId_;
                // Stopping before the event leaves alone a report that a handler starts with
                // EnterRoom. It also invalidates Report's token, so the completion below arms no
                // retry.
                Stop();
                RoomDeleted(deleted);
            }
        }
        if (done) done(code, std::string());
    };
    http->JsonApi(url, std::string(), std::move(reply), session->GetAppContext(kAppServer), kRequestTimeoutSec);
}
