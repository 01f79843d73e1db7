// The SDK object's IM, join-live, publishing, playing, statistics and recording operations on both roads, the IM
// receivers of both roads, and the room engine's stream and merge-type reports to the client.
//
// Publishing on the vendor road: the client's completion travels with the room engine's request and is called
// exactly once, by the request's own completion (which may run inside startPublish, on the vendor's thread or on the
// room engine's). The start and stop maps only record what is under way: an entry goes in after the request was
// made unless its completion already ran, and comes out when the completion runs. m_lock guards the maps and is held
// only to look up or change an entry; no client code runs under it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libVKLive/IAdaptQb.h"
#include "libVKLive/IVKLive.h"
#include "libVKLive/impl/CVKLive.h"
#include "libVKLive_qb/impl/CVKLiveQb.h"
#include "libVkLiveSdk/PushStreamInfo.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

namespace {

// The first %s takes the name of the calling method, so several join-live methods can share this
// format.
#define LOG_JOIN_LIVE "--LM---%s rId:%s uId:%s"
#define LOG_RESPOND_JOIN "--LM---RespondJoinLiveRequest rId:%s uId:%s userId:%s result:%d"
#define LOG_CHANGE_ROLE "--LM---changeRole rId:%s uId:%s role:%d"
#define LOG_SAVE_SLAVE "--LM---saveSlave rId:%s uId:%s slaveUserId:%s flag:%d"
#define LOG_JOIN_LIVE_INFO "--LM---SetJoinLiveInfo rId:%s uId:%s server:%s"
#define LOG_CHANGE_ROLE_ROUND "--LM---ChangeRoleWhenRound rId:%s uId:%s anchor:%d"
#define LOG_JOIN_ACTION_FLAG "SetJoinActionFlag m_bRequestingLianmainew:%d"
#define LOG_PUSH_STREAM_KEY "streamKey:'%s'"
#define LOG_INVALID_DEVICES "startPushStream devices:'%s' count:%d: %s"
#define LOG_LIVE_MESSAGE "userdata='%s' datasize=%d"
#define LOG_RECORD_RESULT "code:%d,message:'%s'"
#define LOG_RECORD_INFOS_ERR "GetRecordInfos input params err"
#define LOG_STREAM_UPDATED                                                                                      \
    "OnStreamUpdated RoomStreamUpdateType:%d,m_sRoomId:'%s',rStreamInfo.nStreamId :%d,rStreamInfo.switchLM=%d," \
    "rStreamInfo.streamtype=%d "
#define LOG_MERGE_TYPE_CHANGED "onMergeTypeChanged phase:%d count:%d stream:'%s'"
#define LOG_REPUBLISH_REFUSED "onMergeTypeChanged republish of '%s' refused: %s"

constexpr char kAnswerOk[] = "OK";
constexpr char kAnswerSucc[] = "succ";
constexpr char kNotOnVendorRoad[] = "not supported on the vendor road";
constexpr char kNoStreamKey[] = "no stream key";
constexpr int kRefused = -1;
constexpr int kStreamKeySize = 33;  // a stream key with its terminating zero
constexpr uint16_t kLiveMessageRepeat = 10;
constexpr int kRecordCapacity = 32;  // the record entries GetRecordInfos copies at most
constexpr int kPlayExtra1 = 1;
constexpr int kPlayExtra2 = 3;
constexpr int kLevelBits = 1 | 2 | 4;  // the quality levels a stream report carries over
constexpr int kSwitchLMJoin = 1;
constexpr int kSwitchLMRemoved = 2;

// The stages of a merge switch (RoomEventHandler::onMergeTypeChanged).
constexpr int kStageNoPushes = 0;
constexpr int kStageAllStopped = 1;
constexpr int kStageStreamStopped = 2;
constexpr int kStageReopened = 3;
constexpr int kStageUploadLogs = 4;

// Turns null into an empty text, because neither %s nor std::string accepts a null pointer. The
// result is the argument itself or a literal, so there is nothing to free.
const char* Safe(const char* text) { return text != nullptr ? text : ""; }

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

// Copies a text into a fixed field, cut to the field and always terminated.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
    // The scan stops at N - 1, so the source is not read beyond what fits. A text of 40 characters
    // in a field of 33 gives 32 characters and the zero at index 32.
    const size_t length = strnlen(Safe(text), N - 1);
    std::memcpy(field, Safe(text), length);
    field[length] = '\0';
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The device buffer of the room engine's publishing

int CVKLiveQb::SplitDeviceIds(const char* deviceIds, int count, DeviceBuffer& buffer) {
    // The ids are copied below without a terminator; this clearing supplies it and leaves the
    // unused slots as empty texts.
    std::memset(buffer, 0, sizeof buffer);
    // No list is not an error, and callers go on with 0 devices. The count is only tested for
    // being positive and is not compared with the ids found: "cam1;;mic1" with count 5 returns 2.
    if (deviceIds == nullptr || count <= 0) return 0;
    int copied = 0;
    std::string_view rest(deviceIds);
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string_view id = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (id.empty()) continue;
        // An id must be shorter than its slot to leave room for the zero. One id too long, or one
        // too many, rejects the whole list: the slots filled so far are cleared and the result is
        // -1, which callers must tell apart from 0.
        if (copied == kDeviceSlots || id.size() >= static_cast<size_t>(kDeviceSlotSize)) {
            std::memset(buffer, 0, sizeof buffer);
            return -1;
        }
        std::memcpy(buffer[copied], id.data(), id.size());
        ++copied;
    }
    return copied;
}

// ---------------------------------------------------------------------------------------------------------------
// IM sends (52-55)

int CVKLiveQb::SendCustomMessage(const IMCustomMsg* msg, int sendValue) {
    // The road is asked for on each call, so a send after a merge switch goes the new way without
    // any state kept here. The other three sends work alike, and the arguments and result pass
    // through unchanged.
    if (vendorSelected()) return door().SendCustomMessage(msg, sendValue);
    return VelkanLiveSDKImpl::SendCustomMessage(msg, sendValue);
}

int CVKLiveQb::SendC2CCustomMessage(const char* userId, const IMCustomMsg* msg, int sendValue) {
    if (vendorSelected()) return door().SendC2CCustomMessage(userId, msg, sendValue);
    return VelkanLiveSDKImpl::SendC2CCustomMessage(userId, msg, sendValue);
}

int CVKLiveQb::SendC2CMessage(const char* userId, const char* text, int sendValue) {
    if (vendorSelected()) return door().SendC2CMessage(userId, text, sendValue);
    return VelkanLiveSDKImpl::SendC2CMessage(userId, text, sendValue);
}

int CVKLiveQb::SendGroupMessage(const char* text, int sendValue) {
    if (vendorSelected()) return door().SendGroupMessage(text, sendValue);
    return VelkanLiveSDKImpl::SendGroupMessage(text, sendValue);
}

// ---------------------------------------------------------------------------------------------------------------
// IM reception: the room engine's signalling (vendor road) and the IM manager (core road) both reach the client's IM
// callback with their arguments unchanged. The group report entry is one body for both.

void CVKLiveQb::onTextMessage(const IMSender* sender, const char* text) {
    // The callback is fetched anew for each message; while the client has none, the message is
    // dropped.
    if (TVelkanExIMCallback* callback = imCallback()) callback->onTextMessage(sender, text);
}

void CVKLiveQb::onCustomMessage(const IMSender* sender, const IMCustomMsg* message) {
    if (TVelkanExIMCallback* callback = imCallback()) callback->onCustomMessage(sender, message);
}

void CVKLiveQb::onGroupReportMessage(int event, const char* roomId, int value) {
    if (TVelkanExIMCallback* callback = imCallback()) callback->onGroupReportMessage(event, roomId, value);
}

void CVKLiveQb::onGroupTipsMessage(const char* roomId, int event, int count) {
    if (TVelkanExIMCallback* callback = imCallback()) callback->onGroupTipsMessage(roomId, event, count);
}

// The core road delivers references; their addresses are passed on to the shared entry and are
// good only for the duration of the call.
void CVKLiveQb::onTextMsg(const IMSender& sender, const char* text) { onTextMessage(&sender, text); }

void CVKLiveQb::onCustomMsg(const IMSender& sender, const IMCustomMsg& msg) { onCustomMessage(&sender, &msg); }

void CVKLiveQb::onGroupTipsMessage(const char* groupId, int tipType, unsigned int memberCount) {
    // The cast selects the overload with a signed count, which reaches the client. Without it this
    // function would match itself exactly and recurse without end.
    onGroupTipsMessage(groupId, tipType, static_cast<int>(memberCount));
}

// ---------------------------------------------------------------------------------------------------------------
// Join-live (48-51, 99-101, 110, 113, 114)

void CVKLiveQb::RespondJoinLiveRequest(const char* userId, int result) {
    // The parameter userId hides the method of the same name, hence this->.
    ONAIR_LOGI(LOG_RESPOND_JOIN, roomId().c_str(), this->userId().c_str(), Safe(userId), result);
    if (vendorSelected()) return;
    VelkanLiveSDKImpl::RespondJoinLiveRequest(userId, result);
}

void CVKLiveQb::startJoinLive() {
    ONAIR_LOGI(LOG_JOIN_LIVE, "startJoinLive", roomId().c_str(), userId().c_str());
    if (vendorSelected()) return;
    VelkanLiveSDKImpl::startJoinLive();
}

int CVKLiveQb::RequestJoinLive() {
    ONAIR_LOGI(LOG_JOIN_LIVE, "RequestJoinLive", roomId().c_str(), userId().c_str());
    // On the vendor road no request is sent from here; 0 is returned at once.
    if (vendorSelected()) return 0;
    return VelkanLiveSDKImpl::RequestJoinLive();
}

int CVKLiveQb::RequestUnJoinLive() {
    ONAIR_LOGI(LOG_JOIN_LIVE, "RequestUnJoinLive", roomId().c_str(), userId().c_str());
    if (!vendorSelected()) return VelkanLiveSDKImpl::RequestUnJoinLive();
    // Cleared before the room's streams are requested, so that the OnStreamUpdated report that
    // follows carries switchLM 0.
    m_bJoinLive.store(false);
    door().roomStatus();
    return 0;
}

void CVKLiveQb::SetJoinLiveInfo(const char* server) {
    ONAIR_LOGI(LOG_JOIN_LIVE_INFO, roomId().c_str(), userId().c_str(), Safe(server));
    if (vendorSelected()) return;
    VelkanLiveSDKImpl::SetJoinLiveInfo(server);
}

void CVKLiveQb::changeRole(int role) {
    ONAIR_LOGI(LOG_CHANGE_ROLE, roomId().c_str(), userId().c_str(), role);
    if (!vendorSelected()) {
        VelkanLiveSDKImpl::changeRole(role);
        return;
    }
    // On the vendor road the role is not passed on; the change is reported as complete, with code
    // 0, within this call.
    onChangeRoleJoinLive(0);
}

void CVKLiveQb::saveSlave(const char* slaveUserId, bool flag) {
    ONAIR_LOGI(LOG_SAVE_SLAVE, roomId().c_str(), userId().c_str(), Safe(slaveUserId), flag ? 1 : 0);
    // The sink doubles as the test for the road: null sends the call to the core class. With a
    // sink nothing is saved here, and the client gets its completion event before this method
    // returns.
    ILiveRoomEvent* sink = vendorSink();
    if (sink == nullptr) {
        VelkanLiveSDKImpl::saveSlave(slaveUserId, flag);
        return;
    }
    sink->OnCompleteJoinLive(0);
}

int CVKLiveQb::ChangeRoleWhenRound(bool anchor, SdkCompletion done) {
    ONAIR_LOGI(LOG_CHANGE_ROLE_ROUND, roomId().c_str(), userId().c_str(), anchor ? 1 : 0);
    if (!vendorSelected()) return VelkanLiveSDKImpl::ChangeRoleWhenRound(anchor, std::move(done));
    // The vendor road starts a round whatever the value of anchor. Success is reported with a
    // fixed text, failure with the engine's own, whose pointer is valid only during the callback.
    m_pLive->startRound([done = std::move(done)](int code, const std::string& text) {
        if (!done) return;
        if (code == 0) {
            done(0, kAnswerSucc);
        } else {
            done(code, text.c_str());
        }
    });
    return 0;
}

int CVKLiveQb::SetJoinActionFlag() {
    ONAIR_LOGI(LOG_JOIN_LIVE, "SetJoinActionFlag", roomId().c_str(), userId().c_str());
    if (!vendorSelected()) return VelkanLiveSDKImpl::SetJoinActionFlag();
    // Remembers how many streams are pushed at this moment. With 2 pushed it becomes 2, and each
    // startPushStream that takes the join-live path in vendorStartPush lowers it by one.
    m_bRequestingLianmainew.store(m_pLive->getPushedStreamCount());
    ONAIR_LOGI(LOG_JOIN_ACTION_FLAG, m_bRequestingLianmainew.load());
    return 0;
}

void CVKLiveQb::StartSlaveJoinLive() {
    ONAIR_LOGI(LOG_JOIN_LIVE, "StartSlaveJoinLive", roomId().c_str(), userId().c_str());
    ILiveRoomEvent* sink = vendorSink();
    if (sink == nullptr) {
        VelkanLiveSDKImpl::StartSlaveJoinLive();
        return;
    }
    // Set before the join starts, so that a stream report arriving during the call already gets a
    // join-live switchLM value in OnStreamUpdated.
    m_bJoinLive.store(true);
    door().startJoin2Anchor();
    // The client hears the response within this call; no answer from the other side is awaited.
    sink->OnJoinLiveRespond(1, "");
}

// ---------------------------------------------------------------------------------------------------------------
// Publishing (29, 30)

void CVKLiveQb::startPushStream(const char* deviceIds, int count, char* streamKey, SdkCompletion done) {
    if (!vendorSelected()) {
        VelkanLiveSDKImpl::startPushStream(deviceIds, count, streamKey, std::move(done));
        return;
    }
    vendorStartPush(deviceIds, count, streamKey, std::move(done));
}

// Three outcomes, each with one call of done: a refused device list, a join-live answer without a
// new publish, or a real request. A non-null streamKey must have room for kStreamKeySize bytes.
void CVKLiveQb::vendorStartPush(const char* deviceIds, int count, char* streamKey, SdkCompletion done) {
    DeviceBuffer buffer;
    const int devices = SplitDeviceIds(deviceIds, count, buffer);
    // Only a malformed list is refused; a result of 0 devices goes on to the request.
    if (devices < 0) {
        ONAIR_LOGE(LOG_INVALID_DEVICES, Safe(deviceIds), count, kInvalidDeviceList);
        if (done) done(kRefused, kInvalidDeviceList);
        return;
    }

    if (joinLivePending("startPushStream")) {
        // Join-live: the anchor's stream of these devices is already published; its name is the answer.
        int pending = m_bRequestingLianmainew.load();
        // Takes one off the count without going below zero, even when threads compete. A failed
        // exchange reloads pending: if two callers both see 1, one stores 0 and the other then
        // reads 0 and leaves the loop.
        while (pending > 0 && !m_bRequestingLianmainew.compare_exchange_weak(pending, pending - 1)) {
        }
        const int kinds = door().getStreamByDevices(buffer[0], static_cast<unsigned>(devices));
        char name[kStreamKeySize] = {};
        // Copied into a bounded local at once, so that the client's buffer receives 32 characters
        // and a zero at most.
        CopyField(name, door().getStreamName(kinds));
        if (streamKey != nullptr) std::memcpy(streamKey, name, std::strlen(name) + 1);
        ONAIR_LOGI(LOG_PUSH_STREAM_KEY, name);
        if (done) done(0, kAnswerOk);
        return;
    }

    // Whether the request's completion has run; read and written under m_lock.
    auto finished = std::make_shared<bool>(false);
    // The completion may run after this method has returned, so it shares the finished flag and
    // holds its own copy of done. It uses this, so the object must still exist when it runs.
    auto completion = [this, finished, done](const char* key, int code, const char* text) {
        const std::string stream = Safe(key);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            *finished = true;
            // When the completion runs inside startPublish no entry exists yet, and the erase does
            // nothing.
            m_mapStartPushCallback.erase(stream);
            // Only a successful publish enters this map, which GetPushBandwidth sums over.
            if (code == 0) m_mapPublishedStreams[stream] = stream;
        }
        // Called after the lock is released: a client that calls stopPushStream from its
        // completion would otherwise block on m_lock, which is not recursive.
        if (done) done(code, Safe(text));
    };
    // Filled with zeros, so that the copy below yields an empty text if startPublish writes no
    // key.
    char key[kStreamKeySize] = {};
    liveApi().startPublish(key, buffer[0], devices, std::move(completion), nullptr);
    if (streamKey != nullptr) std::memcpy(streamKey, key, std::strlen(key) + 1);
    std::lock_guard<std::mutex> lock(m_lock);
    // Flag and insertion share one lock with the completion. If the completion ran between the
    // two, its erase would come first and the entry would stay for good.
    if (!*finished) m_mapStartPushCallback[key] = done;
}

int CVKLiveQb::stopPushStream(const char* streamId, SdkCompletion done) {
    if (!vendorSelected()) return VelkanLiveSDKImpl::stopPushStream(streamId, std::move(done));
    return vendorStopPush(streamId, std::move(done));
}

int CVKLiveQb::vendorStopPush(const char* streamId, SdkCompletion done) {
    // In the join-live phase the stop is only acknowledged: no request is made, and the stream
    // stays published.
    if (joinLivePending("stopPushStream")) {
        if (done) done(0, kAnswerOk);
        return 0;
    }
    // Copied because the completion needs the key later, when the client's pointer may no longer
    // be valid.
    const std::string stream = Safe(streamId);
    auto finished = std::make_shared<bool>(false);
    auto completion = [this, finished, stream, done](const char* /*key*/, int code, const char* text) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            *finished = true;
            m_mapStopPushCallback.erase(stream);
            // After a failed stop the stream stays in the map and goes on counting in
            // GetPushBandwidth.
            if (code == 0) m_mapPublishedStreams.erase(stream);
        }
        if (done) done(code, Safe(text));
    };
    {
        // Entered before the request: a stop answered at once takes its entry out again.
        std::lock_guard<std::mutex> lock(m_lock);
        // A second stop of the same stream overwrites this entry, yet both clients are answered,
        // since each completion carries its own done.
        m_mapStopPushCallback[stream] = done;
    }
    liveApi().stopPublish(stream.c_str(), std::move(completion));
    // Says only that the request was made; the outcome comes through done.
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Playing and pauses (45, 46, 102, 116-119, 125, 129, 131)

int CVKLiveQb::StartPullStream(const char* pszStreamId, ELiveStreamTC level) {
    if (!vendorSelected()) return VelkanLiveSDKImpl::StartPullStream(pszStreamId, level);
    const VKLIVE::PlayOptions options{static_cast<int32_t>(level), kPlayExtra1, kPlayExtra2};
    return liveApi().startPlay(pszStreamId, 0, &options);
}

int CVKLiveQb::StopPullStream(const char* pszStreamId) {
    if (!vendorSelected()) return VelkanLiveSDKImpl::StopPullStream(pszStreamId);
    return liveApi().stopPlay(pszStreamId);
}

int CVKLiveQb::ChangePullStreamQuality(const char* streamId, ELiveStreamTC level) {
    if (!vendorSelected()) return VelkanLiveSDKImpl::ChangePullStreamQuality(streamId, level);
    const VKLIVE::PlayOptions options{static_cast<int32_t>(level), kPlayExtra1, kPlayExtra2};
    // There is no separate quality request on this road: the stream is played again under the same
    // id with the new level.
    return liveApi().startPlay(streamId, 0, &options);
}

bool CVKLiveQb::SetPlayVideoCallback(const char* streamId, int format, PlayVideoCallback callback, void* userData) {
    if (!vendorSelected()) return VelkanLiveSDKImpl::SetPlayVideoCallback(streamId, format, callback, userData);
    std::shared_ptr<cbBLock> entry;
    // A null callback stores an empty entry under the id instead of removing it. Callback and user
    // data sit in one shared block, so a change replaces both together.
    if (callback != nullptr) entry = std::make_shared<cbBLock>(cbBLock{callback, userData});
    std::lock_guard<std::mutex> lock(m_lock);
    m_mapPlayVideoCallback[Safe(streamId)] = std::move(entry);
    return false;
}

int CVKLiveQb::pausePushStream(const char* streamId, int flag) {
    if (!vendorSelected()) return VelkanLiveSDKImpl::pausePushStream(streamId, flag);
    return liveApi().pausePublish(streamId, flag);
}

int CVKLiveQb::resumePushStream(const char* streamId, int flag) {
    if (!vendorSelected()) return VelkanLiveSDKImpl::resumePushStream(streamId, flag);
    return liveApi().resumePublish(streamId, flag);
}

int CVKLiveQb::pausePullStream(const char* streamId, int flag) {
    if (!vendorSelected()) return VelkanLiveSDKImpl::pausePullStream(streamId, flag);
    // The flag has no counterpart in the vendor road's play calls and is ignored here, as in
    // resumePullStream.
    return liveApi().pausePlay(streamId);
}

int CVKLiveQb::resumePullStream(const char* streamId, int flag) {
    if (!vendorSelected()) return VelkanLiveSDKImpl::resumePullStream(streamId, flag);
    return liveApi().resumePlay(streamId);
}

bool CVKLiveQb::GetRoomPullStreams() {
    if (!vendorSelected()) return VelkanLiveSDKImpl::GetRoomPullStreams();
    // The room's streams come back as an OnStreamUpdated report: the request is under way.
    door().roomStatus();
    return true;
}

void CVKLiveQb::sendLiveMessage(const char* userdata, int datasize) {
    if (!vendorSelected()) {
        VelkanLiveSDKImpl::sendLiveMessage(userdata, datasize);
        return;
    }
    // Only the log uses this copy. The data need not end in zero, so the scan is bounded by
    // datasize; it also stops at the first zero byte, while the full datasize is what gets sent.
    const std::string shown =
        userdata != nullptr && datasize > 0 ? std::string(userdata, strnlen(userdata, datasize)) : std::string();
    ONAIR_LOGI(LOG_LIVE_MESSAGE, shown.c_str(), datasize);
    VKLIVE::LiveMessageParam param;
    param.data = userdata;
    param.size = datasize;
    param.repeat = kLiveMessageRepeat;
    liveApi().sendLiveMessage(&param);
}

// ---------------------------------------------------------------------------------------------------------------
// Statistics and recordings (74, 76, 94-98)

int CVKLiveQb::GetPushBandwidth(const char* streamId) {
    if (!vendorSelected()) return VelkanLiveSDKImpl::GetPushBandwidth(streamId);
    // One named stream gives its video rate alone; an empty id gives video plus audio of all
    // published streams. With 1000+64 and 500+64 kbps the first stream yields 1000 and the total
    // is 1628.
    if (!Empty(streamId)) {
        VKLIVE::StreamStat stat;
        liveApi().getStreamStat(streamId, &stat);
        return stat.videoKbps;
    }
    std::vector<std::string> keys;
    {
        // The keys are copied so that the engine is not called while m_lock is held.
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& published : m_mapPublishedStreams) keys.push_back(published.first);
    }
    int total = 0;
    for (const std::string& key : keys) {
        VKLIVE::StreamStat stat;
        liveApi().getStreamStat(key.c_str(), &stat);
        total += stat.videoKbps + stat.audioKbps;
    }
    return total;
}

void CVKLiveQb::GetSysStatusInfo(int* systemCpu, int* reserved1, int* processCpu, int* reserved2) {
    if (!vendorSelected()) {
        VelkanLiveSDKImpl::GetSysStatusInfo(systemCpu, reserved1, processCpu, reserved2);
        return;
    }
    VKLIVE::SysStatus status;
    liveApi().getSysStatus(&status);
    // Each output is optional. On this road the two reserved ones carry memory figures in
    // megabytes.
    if (systemCpu != nullptr) *systemCpu = status.systemCpu;
    if (reserved1 != nullptr) *reserved1 = status.usedMemoryMb;
    if (processCpu != nullptr) *processCpu = status.cpuPercent;
    if (reserved2 != nullptr) *reserved2 = status.workingSetMb;
}

int CVKLiveQb::StartRecord(const char* szRoomId, const char* szStreamIds, SdkCompletion done) {
    if (!vendorSelected()) return VelkanLiveSDKImpl::StartRecord(szRoomId, szStreamIds, std::move(done));
    VKLIVE::RecordRequest request;
    request.roomId = Safe(szRoomId);
    request.streamIds = Safe(szStreamIds);
    // Takes over done, as this request is the only place it is called from. The text pointer
    // passed to the client lasts only for the callback.
    request.completion = [done = std::move(done)](int code, const std::string& text) {
        ONAIR_LOGI(LOG_RECORD_RESULT, code, text.c_str());
        if (done) done(code, text.c_str());
    };
    liveApi().startRecord(std::move(request));
    return 0;
}

int CVKLiveQb::endRecord(const char* szRoomId, const char* szStreamIds, SdkCompletion done) {
    if (!vendorSelected()) return VelkanLiveSDKImpl::endRecord(szRoomId, szStreamIds, std::move(done));
    VKLIVE::RecordRequest request;
    request.roomId = Safe(szRoomId);
    request.streamIds = Safe(szStreamIds);
    request.completion = [done = std::move(done)](int code, const std::string& text) {
        if (done) done(code, text.c_str());
    };
    liveApi().endRecord(std::move(request));
    return 0;
}

int CVKLiveQb::GetRecordInfos(RecordInfo* list) {
    // Tested before the road, so a null list yields 0 on both.
    if (list == nullptr) {
        ONAIR_LOGE(LOG_RECORD_INFOS_ERR);
        return 0;
    }
    if (!vendorSelected()) return VelkanLiveSDKImpl::GetRecordInfos(list);
    // The caller states no capacity, so on this road its array must have room for kRecordCapacity
    // entries.
    std::vector<VKLIVE::RecordEntry> entries(kRecordCapacity);
    const int reported = liveApi().getRecordInfos(entries.data(), kRecordCapacity);
    // The engine's figure is not used unchecked: 40 becomes 32, and a negative error value becomes
    // 0.
    const int copied = std::clamp(reported, 0, kRecordCapacity);
    std::copy_n(entries.begin(), copied, list);
    return copied;
}

bool CVKLiveQb::MonitorAudience(const char* appId, const char* szUserId, const char* szRoomId, SdkCompletion done) {
    if (!vendorSelected()) return VelkanLiveSDKImpl::MonitorAudience(appId, szUserId, szRoomId, std::move(done));
    // The client still gets its completion, within this call, so that it does not wait for an
    // answer that cannot come. StopMonitorAudience does the same.
    if (done) done(kRefused, kNotOnVendorRoad);
    return false;
}

bool CVKLiveQb::StopMonitorAudience(const char* szUserId, const char* szRoomId, const char* szAudienceId,
                                    SdkCompletion done) {
    if (!vendorSelected()) {
        return VelkanLiveSDKImpl::StopMonitorAudience(szUserId, szRoomId, szAudienceId, std::move(done));
    }
    if (done) done(kRefused, kNotOnVendorRoad);
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// The room engine's stream reports

void CVKLiveQb::OnStreamUpdated(int type, const VKLIVE::StreamUpdateEntry* entries, int count) {
    // Without a vendor sink the report is dropped, as is an empty one; the client sees no update
    // with zero streams.
    ILiveRoomEvent* sink = vendorSink();
    if (sink == nullptr || entries == nullptr || count <= 0) return;
    // Any type other than removed is passed on as added.
    const RoomStreamUpdateType updateType = type == ROOM_STREAM_REMOVED ? ROOM_STREAM_REMOVED : ROOM_STREAM_ADDED;
    const std::string room = roomId();
    // Read once, so that all entries of one report are marked alike even if the flag changes
    // meanwhile.
    const bool joinLive = m_bJoinLive.load();
    // The array lives until this method returns; a client that needs the entries longer must copy
    // them.
    std::vector<RoomStreamInfo> streams(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const VKLIVE::StreamUpdateEntry& entry = entries[i];
        RoomStreamInfo& info = streams[static_cast<size_t>(i)];
        CopyField(info.userId, entry.userId);
        CopyField(info.streamId, entry.idText);
        info.nStreamId = entry.streamId;
        // The client's kind of the report's kind code; 2001 and 5001 count as video streams here.
        info.streamtype = PushStreamInfo::pushTypeOf(entry.streamType, false);
        info.width = entry.width;
        info.height = entry.height;
        // Other bits are masked out: flags of 13 (8 + 4 + 1) give levels 5.
        info.levels = entry.rateFlags & kLevelBits;
        // Outside join-live the value is 0. During it, a reserved2 of 2 gives 2 and any other
        // value gives 1.
        info.switchLM = joinLive ? (entry.reserved2 == kSwitchLMRemoved ? kSwitchLMRemoved : kSwitchLMJoin) : 0;
        ONAIR_LOGI(LOG_STREAM_UPDATED, updateType, room.c_str(), info.nStreamId, info.switchLM, info.streamtype);
    }
    sink->OnStreamUpdated(updateType, room.c_str(), streams.data(), count);
}

// ---------------------------------------------------------------------------------------------------------------
// The stages of the room engine's merge switch

void CVKLiveQb::onMergeTypeChanged(int phase, const char* deviceIds, int count, const char* streamName,
                                   StageCompletion completion) {
    // Each stage answers its completion once: here at the end, in the default branch, or through
    // republish.
    ONAIR_LOGI(LOG_MERGE_TYPE_CHANGED, phase, count, Safe(streamName));
    switch (phase) {
        case kStageNoPushes:
        case kStageAllStopped:
            // Both stages fit the device callback to the road now selected: the core's
            // registration is cleared on the vendor road. Back on the core road this object
            // becomes the IM receiver again and the client's kept callback is registered with the
            // core.
            if (vendorSelected()) {
                VelkanLiveSDKImpl::SetDeviceChangeCallback(nullptr, nullptr);
            } else {
                becomeIMReceiver(std::string());
                const KeptCallback<DeviceChangeCallback> deviceChange = kept(m_deviceChange);
                VelkanLiveSDKImpl::SetDeviceChangeCallback(deviceChange.callback, deviceChange.userData);
                if (phase == kStageNoPushes) GetRoomPullStreams();
            }
            refreshDeviceLists();
            break;
        case kStageStreamStopped: {
            // The braces of this case end the lock before the completion below is called.
            std::lock_guard<std::mutex> lock(m_lock);
            m_mapPublishedStreams.erase(Safe(streamName));
            break;
        }
        case kStageReopened:
            // Returns directly because the completion now belongs to republish, which may answer
            // later; going on to the common end would report success too early.
            republish(deviceIds, count, streamName, std::move(completion));
            return;
        case kStageUploadLogs:
            uploadLogFiles(true);
            break;
        default:
            // An unknown stage is refused rather than left unanswered, so that whoever waits for
            // the completion is released.
            if (completion) completion(kRefused);
            return;
    }
    if (completion) completion(0);
}

// Publishes a stream under a key it already had, on whichever road is selected. Both moveToVendor
// and the reopened stage come through here, and each path calls done, if set, with a code.
void CVKLiveQb::republish(const char* deviceIds, int count, const char* streamKey, StageCompletion done) {
    // Wraps done so that the null test stands in one place and both roads' lambdas can hold a
    // copy.
    auto finish = [done = std::move(done)](int code) {
        if (done) done(code);
    };
    if (Empty(streamKey)) {
        ONAIR_LOGE(LOG_REPUBLISH_REFUSED, "", kNoStreamKey);
        finish(kRefused);
        return;
    }
    if (!vendorSelected()) {
        // The core road gets the device list unsplit; its answer text is dropped, since stage
        // completions carry a code alone.
        startPushStreamMergeSwiftLink(deviceIds, count, streamKey,
                                      [finish](int code, const char* /*text*/) { finish(code); });
        return;
    }
    DeviceBuffer buffer;
    const int devices = SplitDeviceIds(deviceIds, count, buffer);
    if (devices < 0) {
        ONAIR_LOGE(LOG_REPUBLISH_REFUSED, streamKey, kInvalidDeviceList);
        finish(kRefused);
        return;
    }
    // The answer may come after the caller's text is gone, so the completion keeps its own copy of
    // the key.
    const std::string key = streamKey;
    // Unlike vendorStartPush, which receives a key from the engine, this passes the existing one
    // in. No entry is made in the start map.
    m_pLive->startPublish(
        key, buffer[0], devices,
        [this, key, finish](const char* /*stream*/, int code, const char* /*text*/) {
            if (code == 0) {
                // Published again on the vendor road: its figures count with the others'.
                std::lock_guard<std::mutex> lock(m_lock);
                m_mapPublishedStreams[key] = key;
            }
            // Outside the lock, because the completion behind it may come back to methods that
            // take m_lock.
            finish(code);
        },
        nullptr);
}

}  // namespace NS_VelkanliveSdk
