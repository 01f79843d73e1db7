// Join-live of the core-library engine: the guest asks the anchor to be taken on the microphone (command 8), the
// anchor answers (command 9) and on agreement logs into the core library's room; the join worker answers agreed
// guests, enables join-live and completes the join once the anchor's push has completed; the guest goes back to
// watching with RequestUnJoinLive.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "avcore/AvCore.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "libim/IMLiveSysMsg.h"
#include "libim/IMManager.h"
#include "libim/IMRoomCommand.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"
#include "win/Message.h"

namespace NS_VelkanliveSdk {

namespace {

// Carries a join agreement from the caller's thread to the join worker. RespondJoinLiveRequest
// keeps the guest in m_joinRequests under a number and posts just that number; Run takes the
// messages one by one, handleJoinMessage picks the step, and answerAgreedGuest looks the guest up
// again and sends the answer. The stage is kept in `lm`, which the first agreement moves from 0 to
// 1 and which must be 2 before completeJoin empties the list. m_joinRequestLock guards that list
// on both threads. The worker's loop needs m_roomEntering to be set.
#define TXT_REQUEST_NO_ANCHOR "request join live. anchorId is null"
#define TXT_REQUEST "request join live. anchorId:'%s'"
#define TXT_REQUEST_NO_STREAM "request join live. achor not push stream"
#define TXT_RESPOND "responeJoinRequest. lm:%d/%d uId:'%s' result:%d"
#define TXT_RESPOND_NUMBER "responeJoinRequest. lm:%d/%d uId:'%s' result:%d unitReq:%u"
#define TXT_RESPOND_NO_USER "responeJoinRequest. no user id. result:%d"
#define TXT_RESPOND_LOGIN "sdk:changeRoleRound. loginRoom AVCore login room:'%s'/%d"
#define TXT_UNJOIN "request unjoin live. role:%d"
#define TXT_UNJOIN_STATUS "request unjoin live. get room stream info push:%d pull:%d ec:%d(%s)"
#define TXT_UNJOIN_ADD "request unjoin live. cb ui stream updated (add). idx:%d/%d T:%X '%s'/%d/'%s'"
#define TXT_WORKER_ENTER "join thread Enter worker. ThreadId:%u"
#define TXT_WORKER_EXIT "join thread msg:%d EXIT."
#define TXT_WORKER_LEAVE "join thread Leave worker."
#define TXT_SWITCH_START "joinSwitchStart.ResponeJoinRequest lmState:%d bLM:%d"
#define TXT_SWITCH_ANSWER \
    "joinSwitchStart.ResponeJoinRequest anchor respone join live. lmState:%d  bLM:%d joinLiveFlag:%d"
#define TXT_SWITCH_END "joinSwitchEnd.ResponeJoinRequest lmState:%d bLM:%d"
#define TXT_JOIN_COMPLETE "joinCompelte. lmState:%d"
#define TXT_SELF_AGREE_CUT "join thread: the user id is longer than %zu characters, command 108 carries its start"
#define TXT_NOT_SUPPORTED "AVC not support msg:%u"
#define TXT_COMPLETE "ResponeJoinRequest LM:%d/%d hasComplete:%d rspJoinSize:%d"
#define TXT_FIRST_COMPLETE "sdk:startPushStream first complete join live."

constexpr int kCodeNotSent = 9030;
constexpr int kAgree = 1;
constexpr int kRefuse = 0;
constexpr int kRoleGuest = 2;
constexpr int kStreamStateSkipped = 2001;  // the pull streams RequestUnJoinLive leaves out
// Values of `lm`, where 0 means that no join is under way.
constexpr int kModeAgreed = 1;
constexpr int kModePushed = 2;
constexpr uint32_t kWaitMs = 10000;
constexpr uint32_t kSpacingMs = 200;
constexpr win::UINT kMsgJoinSwitchStart = 1524;
constexpr win::UINT kMsgJoinSwitchEnd = 1525;
constexpr win::UINT kMsgJoinComplete = 1526;
constexpr win::UINT kMsgSlaveJoin = 1529;

const char* Text(const char* text) { return text != nullptr ? text : ""; }

int Flag(bool value) { return value ? 1 : 0; }

// A request number: the foundation's unique number cut to 32 bits, never 0 (0 means "no entry").
uint32_t NextRequestNumber() {
    // Cutting to 32 bits can give 0 even from a nonzero value, for instance 0x100000000, so
    // another number is drawn until one is usable.
    for (;;) {
        const auto number = static_cast<uint32_t>(vklive::GetUniqueId());
        if (number != 0) return number;
    }
}

}  // namespace

// ---- Slot 50.

int VelkanLiveSDKImpl::RequestJoinLive() {
    // Returns 0 once the request is handed to IM, which says nothing about the anchor's answer;
    // 9030 means nothing was sent.
    const std::string anchor = m_liveRequest->getMasterId();
    if (anchor.empty()) {
        ONAIR_LOGE(TXT_REQUEST_NO_ANCHOR);
        return kCodeNotSent;
    }
    ONAIR_LOGI(TXT_REQUEST, anchor.c_str());
    bool anchorPushes = false;
    // The anchor counts as pushing when at least one stream in the list carries the anchor's id;
    // an empty list therefore refuses the request.
    for (const auto& stream : m_liveRequest->streamInfoList()) anchorPushes |= stream->uid == anchor;
    if (!anchorPushes) {
        ONAIR_LOGE(TXT_REQUEST_NO_STREAM);
        return kCodeNotSent;
    }
    const IMLiveSysMsg request(static_cast<int>(IMRoomCommand::kJoinLiveRequest));
    IMManager::getInstance()->sendC2CSysMsg(anchor, &request, 1, 0);
    return 0;
}

// ---- Slot 48.

void VelkanLiveSDKImpl::RespondJoinLiveRequest(const char* userId, int result) {
    // Must come before the std::string is built, which may not be given a null pointer.
    if (userId == nullptr || userId[0] == '\0') {
        ONAIR_LOGE(TXT_RESPOND_NO_USER, result);
        return;
    }
    const std::string guest = userId;
    ONAIR_LOGI(TXT_RESPOND, lm.load(), Flag(m_joinLive.load()), guest.c_str(), result);
    uint32_t number = 0;
    if (result == kAgree) {
        // The lock covers only the search and the insertion; IM and the core room are called after
        // it is released.
        std::lock_guard<std::mutex> lock(m_joinRequestLock);
        bool known = false;
        for (const JoinRequest& entry : m_joinRequests) known |= entry.userId == guest;
        // A guest already in the list keeps the first entry and `number` stays 0, so a second
        // agreement posts nothing at the end and the guest is not answered twice.
        if (!known) {
            number = NextRequestNumber();
            m_joinRequests.push_back({guest, number, kAgree});
        }
    }
    ONAIR_LOGI(TXT_RESPOND_NUMBER, lm.load(), Flag(m_joinLive.load()), guest.c_str(), result, number);
    // Any result other than 1 is a refusal and goes out as 0, straight from this thread; only
    // agreements pass through the worker.
    if (result != kAgree) {
        const LiveSysMsgJoinLive answer(static_cast<int>(IMRoomCommand::kJoinLiveAnswer), kRefuse);
        IMManager::getInstance()->sendC2CSysMsg(guest, &answer, 1, 0);
        return;
    }
    int idle = 0;
    // Only the agreement that finds `lm` at 0 logs into the core room. With guests A and B agreed
    // in turn, A moves it to 1 and logs in; B finds 1 and goes on to the post below.
    if (lm.compare_exchange_strong(idle, kModeAgreed)) {
        std::shared_ptr<StreamInfoEx> own = presetPush();
        if (!own) {
            // Without an own push stream there is nothing to publish with: the guest waits for another agreement.
            ONAIR_LOGI("%s", "");
            return;
        }
        const LiveRoomInfo room = m_liveRequest->getRoomInfo();
        const std::string roomText = roomTextId();
        if (loginCoreRoom(static_cast<uint32_t>(room.roomId), *own, m_role.load()) == 0) {
            ONAIR_LOGI(TXT_RESPOND_LOGIN, roomText.c_str(), room.roomId);
        } else {
            ONAIR_LOGE(TXT_RESPOND_LOGIN, roomText.c_str(), room.roomId);
        }
    }
    if (number != 0) postThreadMessage(this, kMsgJoinSwitchStart, number, 0);
}

// ---- Slot 51.

int VelkanLiveSDKImpl::RequestUnJoinLive() {
    ONAIR_LOGI(TXT_UNJOIN, m_role.load());
    // The role changes at once, without waiting for the room status; the reply only serves to tell
    // the client which streams to watch.
    m_role.store(kRoleGuest);
    m_liveRequest->getRoomStatus(
        roomTextId(),
        [this](int code, const std::string& text, const std::vector<RequestStreamInfo>& push,
               std::vector<std::shared_ptr<PushStreamInfo>>& pull) { onUnJoinRoomStatus(code, text, push, pull); });
    return 0;
}

// Turns the room's pull streams into one "added" event for the client. Nothing is reported on an
// error, without a listener or when no stream is left after the filter.
void VelkanLiveSDKImpl::onUnJoinRoomStatus(int code, const std::string& text,
                                           const std::vector<RequestStreamInfo>& push,
                                           const std::vector<std::shared_ptr<PushStreamInfo>>& pull) {
    if (code == 0) {
        ONAIR_LOGI(TXT_UNJOIN_STATUS, static_cast<int>(push.size()), static_cast<int>(pull.size()), code, text.c_str());
    } else {
        ONAIR_LOGE(TXT_UNJOIN_STATUS, static_cast<int>(push.size()), static_cast<int>(pull.size()), code, text.c_str());
        return;
    }
    ILiveRoomEvent* event = m_listeners.roomEvent();
    if (event == nullptr || pull.empty()) return;
    std::vector<RoomStreamInfo> infos;
    // Counts the streams before the filter: with three streams, one of them the user's own and one
    // in state 2001, a single line is logged as index 0 of 3.
    const int count = static_cast<int>(pull.size());
    for (const auto& stream : pull) {
        if (stream->uid == m_userId || stream->ss == kStreamStateSkipped) continue;
        infos.push_back(ToRoomStream(*stream));
        // This reference is good only until the next push_back, which may move the elements.
        const RoomStreamInfo& info = infos.back();
        ONAIR_LOGI(TXT_UNJOIN_ADD, static_cast<int>(infos.size()) - 1, count, static_cast<unsigned>(info.streamtype),
                   info.streamId, info.nStreamId, info.userId);
    }
    if (infos.empty()) return;
    const std::string room = roomTextId();
    // The room text and the array are locals, so the pointers handed to the client are valid only
    // during this call.
    event->OnStreamUpdated(ROOM_STREAM_ADDED, room.c_str(), infos.data(), static_cast<int>(infos.size()));
}

// ---- The join worker.

int VelkanLiveSDKImpl::Run() {
    ONAIR_LOGI(TXT_WORKER_ENTER, win::GetCurrentThreadId());
    win::UINT last = 0;
    bool stop = false;
    // With no messages the wait ends after at most kWaitMs, so a cleared m_roomEntering is noticed
    // within about 10 seconds.
    while (!stop && m_roomEntering.load()) {
        win::MSG msg{};
        const int woke = waitMessage(kWaitMs, &msg);
        stop = woke == 0;
        // 0 ends the worker and 1 brings a message; any other result just goes round to test the
        // loop condition again.
        if (woke != 1) continue;
        // Messages queued meanwhile follow one another kSpacingMs apart; a stop ends the pause.
        for (;;) {
            last = msg.message;
            handleJoinMessage(msg);
            // One wait serves as both pause and stop check, so a stop does not have to sit out the
            // 200 ms. Three queued messages start at least 400 ms apart from first to last.
            if (stopEvent()->Wait(kSpacingMs) == win::WAIT_OBJECT_0 || stopRequested()) {
                stop = true;
                break;
            }
            if (!win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) break;
            // PeekMessage hands over WM_QUIT like any other message, so it has to be recognised
            // here.
            if (msg.message == win::WM_QUIT) {
                stop = true;
                break;
            }
        }
    }
    if (stop) ONAIR_LOGW(TXT_WORKER_EXIT, static_cast<int>(last));
    ONAIR_LOGD(TXT_WORKER_LEAVE);
    return 0;
}

void VelkanLiveSDKImpl::handleJoinMessage(const win::MSG& msg) {
    switch (msg.message) {
        case kMsgJoinSwitchStart:
            answerAgreedGuest(static_cast<uint32_t>(msg.wParam));
            return;
        case kMsgJoinSwitchEnd:
            ONAIR_LOGI(TXT_SWITCH_END, lm.load(), Flag(m_joinLive.load()));
            // A message that arrives when the stage is no longer 1 is ignored.
            if (lm.load() != kModeAgreed) return;
            // Set before the event, so a client that asks from inside the callback already finds
            // join-live enabled.
            m_joinLive.store(true);
            if (ILiveRoomEvent* event = m_listeners.roomEvent()) event->OnCompleteJoinLive(0);
            return;
        case kMsgJoinComplete:
            ONAIR_LOGI(TXT_JOIN_COMPLETE, lm.load());
            // Before the push has completed the list must stay, because guests in it may still
            // wait for their answer.
            if (lm.load() == kModePushed) completeJoin();
            return;
        case kMsgSlaveJoin:
            deliverOwnAgreement();
            return;
        default:
            ONAIR_LOGE(TXT_NOT_SUPPORTED, static_cast<unsigned>(msg.message));
            return;
    }
}

void VelkanLiveSDKImpl::answerAgreedGuest(uint32_t number) {
    ONAIR_LOGI(TXT_SWITCH_START, lm.load(), Flag(m_joinLive.load()));
    // The join may have ended between the post and this moment; then no answer is sent.
    if (lm.load() == 0) return;
    std::string guest;
    {
        std::lock_guard<std::mutex> lock(m_joinRequestLock);
        for (const JoinRequest& entry : m_joinRequests) {
            // The id is copied out so that the message is sent without the lock. A number that
            // completeJoin has already cleared leaves `guest` empty.
            if (entry.number == number) guest = entry.userId;
        }
    }
    if (guest.empty()) return;
    ONAIR_LOGI(TXT_SWITCH_ANSWER, lm.load(), Flag(m_joinLive.load()), Flag(m_joinActionPush.load()));
    const LiveSysMsgJoinLive answer(static_cast<int>(IMRoomCommand::kJoinLiveAnswer), kAgree);
    IMManager::getInstance()->sendC2CSysMsg(guest, &answer, 1, 0);
    // Posted rather than called, so the completion takes its turn behind messages already queued,
    // and other agreed guests among them are still found in the list.
    if (lm.load() == kModePushed) postThreadMessage(this, kMsgJoinComplete, 0, 0);
}

// Feeds command 108 into onSysMsg as if this user had sent it, so an own agreement takes the same
// path as a received one.
void VelkanLiveSDKImpl::deliverOwnAgreement() {
    IMSender sender{};
    // One byte is left for the terminating zero that the zeroed struct provides: a field of 64
    // bytes would take 63.
    const size_t room = sizeof(sender.userId) - 1;
    if (m_userId.size() > room) ONAIR_LOGW(TXT_SELF_AGREE_CUT, room);
    const size_t length = std::min(m_userId.size(), room);
    std::memcpy(sender.userId, m_userId.data(), length);
    // The length is bounded by the size of userId, so userName must not be the smaller of the two.
    std::memcpy(sender.userName, m_userId.data(), length);
    const IMLiveSysMsg agree(static_cast<int>(IMRoomCommand::kJoinLiveAgree));
    onSysMsg(sender, &agree);
}

void VelkanLiveSDKImpl::completeJoin() {
    std::lock_guard<std::mutex> lock(m_joinRequestLock);
    ONAIR_LOGI(TXT_COMPLETE, lm.load(), Flag(m_joinLive.load()), Flag(m_hasComplete.load()),
               static_cast<int>(m_joinRequests.size()));
    // Once the list is empty, a guest who was in it can be agreed again and gets a new number.
    m_joinRequests.clear();
    reqLM.store(false);
    // The left side is tested first, so m_hasComplete stays false while join-live is off; after
    // that, exchange lets only the first completion log.
    if (m_joinLive.load() && !m_hasComplete.exchange(true)) ONAIR_LOGD(TXT_FIRST_COMPLETE);
}

}  // namespace NS_VelkanliveSdk
