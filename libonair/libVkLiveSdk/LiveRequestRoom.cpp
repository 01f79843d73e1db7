// The live back-end client's room requests (enter as viewer or anchor, leave, anchor change, room status) and the room
// information kept from them, from the room engine's records and from live system messages.
#include <exception>

#include "base/SecretMask.h"
#include "common/BackendReply.h"
#include "common/JsonUtil.h"
#include "libVKLive/HttpEnterRoomResult.h"
#include "libVKLive/RoomInfo.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/LiveRequestLog.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

using liveapi::LiveBodies;
using liveapi::LiveTransport;
using VKLIVE_COMMON::BackendReply;
using VKLIVE_COMMON::JsonGetInt;

namespace {

// Sends the live client's room requests and keeps the room record roomInfo_ in step with them.
// Each request builds a body and hands it to send with a lambda, which tests the transport result,
// then the reply code and, except for an anchor change, the data object before it reports success
// through the callback. Entering empties the stream table first and fills it again from the reply,
// together with the room record. Leaving empties the table at once but resets part of the record
// only when the reply comes. The in-place changes of roomInfo_ are made under textLock_.
constexpr char kCodeRefused1[] = "20003";
constexpr char kCodeRefused2[] = "20004";
constexpr char kLeaveSucc[] = "leave room succ";
constexpr char kLeaveFailed[] = "data leave room fail";
constexpr char kSuccess[] = "success";
constexpr char kChangeServerFailed[] = "req ChangeAnchor info. server failed";
constexpr char kChangeDataFailed[] = "data failed";
constexpr char kStatusNetFailed[] = "req stream info. net request failed";
constexpr char kStatusServerFailed[] = "req stream info. server failed";
constexpr char kStatusDataFailed[] = "req stream info. data failed";

// Results the callbacks hand to callers in place of the back end's own codes. Entering tells three
// failures apart: 8012 for a transport or back-end failure, 9700 for a refusal, -1 for an accepted
// reply without a data object. The leave, change and status requests have one failure code each,
// so there only the text or the log can show which step failed.
constexpr int kEnterFailed = 8012;
constexpr int kEnterRefused = 9700;
constexpr int kEnterNoData = -1;
constexpr int kLeaveFailCode = 8101;
constexpr int kChangeFailCode = 9400;
constexpr int kStatusFailCode = 8230;
constexpr int kStreamLive = 1;
constexpr int kMeetingMissing = -1;

}  // namespace

// ---- enter ----

bool LiveRequest::enterLiveRoom(const LiveRoomEnterParam& param, EnterCallback cb) {
    return enterRoom(false, param, std::move(cb));
}

bool LiveRequest::enterLiveRoomAnchor(const LiveRoomEnterParam& param, EnterCallback cb) {
    return enterRoom(true, param, std::move(cb));
}

// Shared by both roles: anchor chooses the request body, the log texts and the role used to
// resolve the media host. The return value is true in every case, so the outcome is known only
// from the callback.
bool LiveRequest::enterRoom(bool anchor, const LiveRoomEnterParam& param, EnterCallback cb) {
    // Done before the request goes out, so the former room's streams are gone even when entering
    // then fails, and they do not mix with the streams of the reply.
    streamInfoClear();
    const liveapi::LiveBody body = LiveBodies::EnterRoom(anchor, param, kBodyStyle);
    const std::string& args = body.text();
    LIVE_LOG_ROLE(ONAIR_LOGI, anchor, "LiveRequest::enterLiveRoom args:'%s'",
                  "LiveRequest::enterLiveRoomAnchor args:'%s'", args.c_str());
    // param is the caller's reference and need not exist any more when the reply arrives, so the
    // lambda gets its own copy of the id.
    const std::string liveId = param.liveId;
    // args refers into the local request body, but capturing it by value copies the string, so the
    // handler does not depend on this function's locals. The handler's own body parameter is the
    // reply text and hides the request body.
    send(body, [this, anchor, args, liveId, cb = std::move(cb)](int ec, const std::string& error,
                                                                const std::string& body) {
        if (anchor) {
            LIVE_LOG_REPLY("enterLiveRoomAnchor args:'%s' ec:%d(%s)", args, ec, error);
        } else {
            LIVE_LOG_REPLY("enterLiveRoom args:'%s' ec:%d(%s)", args, ec, error);
        }
        // Goes to the callback on failure too, but then as constructed; only parseConfig fills it.
        AV_PARMS record;
        if (ec != 0) {
            if (cb) cb(kEnterFailed, record);
            return;
        }
        LIVE_LOG_ROLE(ONAIR_LOGV, anchor, "enterLiveRoom body data:'%s'", "enterLiveRoomAnchor body data:'%s'",
                      base::MaskSecrets(body).c_str());
        const BackendReply reply = BackendReply::Parse(body);
        // Has to come before the ok() test, which would turn a refusal into the general 8012. With
        // code "20003" the caller gets 9700, with another failing code 8012.
        if (reply.code == kCodeRefused1 || reply.code == kCodeRefused2) {
            if (cb) cb(kEnterRefused, record);
            return;
        }
        if (!reply.ok()) {
            if (cb) cb(kEnterFailed, record);
            return;
        }
        if (!reply.dataIsObject()) {
            LIVE_LOG_ROLE(ONAIR_LOGE, anchor, "enterLiveRoom Failed reading json string (%d): %s",
                          "enterLiveRoomAnchor Failed reading json string (%d): %s", reply.errorLine,
                          reply.errorText.c_str());
            if (cb) cb(kEnterNoData, record);
            return;
        }
        const json_t* data = reply.data;
        LiveRoomInfo info;
        info.read(data, kMeetingMissing);
        // Resolved before storing, so both the kept record and the log line hold the resolved host
        // and not the reply's own msu.
        info.msu = LiveTransport::Instance().ResolveMediaHost(info.msu, anchor);
        setRoomInfo(info);
        LIVE_LOG_ROLE(
            ONAIR_LOGI, anchor, "enterLiveRoom setRoomInfo(id,di,LM,meeting,mix,ip:port). ('%s'/%d/%d/%d/%d/'%s:%d')",
            "enterLiveRoomAnchor setRoomInfo(id,di,LM,meeting,mix,ip:port). ('%s'/%d/%d/%d/%d/'%s:%d')",
            info.masterId.c_str(), info.di_v2, info.multiPush, info.meeting, info.mix, info.msu.c_str(), info.msp);
        const json_t* config = json_object_get(data, "config");
        // The config block is optional: without an object here, record stays as constructed and
        // entering still succeeds.
        if (json_is_object(config)) {
            // An exception from parseConfig is logged and dropped, so a bad config does not undo
            // entering. The stream list is still read and the callback gets 0, with whatever
            // record held when the exception was thrown.
            try {
                parseConfig(config, record);
            } catch (const std::exception&) {
                LIVE_LOG_ROLE(ONAIR_LOGI, anchor, "enterroom  ception...", "enterroomanchor  ception...");
            }
        }
        const json_t* pulls = json_object_get(data, "pullStreams");
        // Jansson gives a null pointer for a missing key and json_is_array is false for it, so a
        // reply without the list counts as zero streams.
        const int n = json_is_array(pulls) ? static_cast<int>(json_array_size(pulls)) : 0;
        for (int i = 0; i < n; ++i) {
            PushStreamInfo stream;
            const json_t* item = json_array_get(pulls, static_cast<size_t>(i));
            if (json_is_object(item)) {
                stream.parse(item);
            }
            // Elements with the same sn share one table entry. The result is never null, since
            // streamInfoAdd returns either the existing record or a new one, so the log line may
            // read through it.
            std::shared_ptr<PushStreamInfo> added = streamInfoAdd(stream);
            LIVE_LOG_ROLE(ONAIR_LOGV, anchor, "enterLiveRoom stream info. %d/%d uId:'%s'",
                          "enterLiveRoomAnchor stream info. %d/%d uId:'%s'", i, n, added->uid.c_str());
        }
        // Set only once the reply was accepted and read, so a failed enter leaves the former live
        // id in place. It comes before the callback, which therefore finds room record, streams
        // and live id already stored.
        setLiveId(liveId);
        if (cb) cb(0, record);
    });
    return true;
}

// ---- leave ----

bool LiveRequest::leaveLiveRoom(const std::string& liveId, int type, ResultCallback cb) {
    return leaveRoom(false, liveId, type, std::move(cb));
}

bool LiveRequest::leaveLiveRoomAnchor(const std::string& liveId, int type, ResultCallback cb) {
    return leaveRoom(true, liveId, type, std::move(cb));
}

// Shared by both roles, with true as the fixed return value. The stream table is emptied without
// waiting for the reply, whereas the room record is reset in the handler.
bool LiveRequest::leaveRoom(bool anchor, const std::string& liveId, int type, ResultCallback cb) {
    // txid comes from the room record kept at this moment; the reset in the handler leaves that
    // field alone.
    const liveapi::LiveBody body = LiveBodies::LeaveRoom(anchor, liveId, type, getRoomInfo().txid);
    const std::string& args = body.text();
    streamInfoClear();
    LIVE_LOG_ROLE(ONAIR_LOGI, anchor, "LiveRequest::leaveLiveRoom args:'%s'",
                  "LiveRequest::leaveLiveRoomAnchor args:'%s'", args.c_str());
    send(body, [this, anchor, args, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
        if (anchor) {
            LIVE_LOG_REPLY("leaveLiveRoomAnchor args:'%s' ec:%d(%s)", args, ec, error);
        } else {
            LIVE_LOG_REPLY("leaveLiveRoom args:'%s' ec:%d(%s)", args, ec, error);
        }
        {
            // Runs before the result is looked at, so these six fields are reset even when the
            // request failed; others such as msu, msp and txid keep their values. The inner block
            // frees textLock_ before the callback runs: std::mutex is not recursive, so a callback
            // that called roomInfoUpdate on this thread with the lock held would deadlock.
            std::lock_guard<std::mutex> lock(textLock_);
            roomInfo_.di_v2 = 0;
            roomInfo_.mix = 0;
            roomInfo_.meeting = 0;
            roomInfo_.multiPush = 0;
            roomInfo_.roomId = 0;
            roomInfo_.masterId.clear();
        }
        if (ec != 0) {
            if (cb) cb(kLeaveFailCode, kLeaveFailed);
            return;
        }
        LIVE_LOG_ROLE(ONAIR_LOGI, anchor, "leaveLiveRoom body data:'%s'", "leaveLiveRoomAnchor body data:'%s'",
                      base::MaskSecrets(body).c_str());
        const BackendReply reply = BackendReply::Parse(body);
        if (!reply.ok()) {
            if (cb) cb(kLeaveFailCode, kLeaveFailed);
            return;
        }
        if (!reply.dataIsObject()) {
            // A transport failure, a failing code and a missing data object all reach the caller
            // as 8101 with the same text; only this last case also logs the parser's line and
            // message.
            if (cb) cb(kLeaveFailCode, kLeaveFailed);
            LIVE_LOG_ROLE(ONAIR_LOGE, anchor, "leaveLiveRoom: Failed reading json string (%d): %s",
                          "leaveLiveRoomAnchor: Failed reading json string (%d): %s", reply.errorLine,
                          reply.errorText.c_str());
            return;
        }
        if (cb) cb(0, kLeaveSucc);
    });
    return true;
}

// ---- anchor change and room status ----

bool LiveRequest::changeAnchor(const std::string& liveId, const std::string& userId, ResultCallback cb) {
    // Only asks the back end for the change. Neither roomInfo_ nor the stream table is touched
    // here; setting the kept master id is the work of roomInfoUpdate.
    const liveapi::LiveBody body = LiveBodies::ChangeAnchor(liveId, userId);
    const std::string& args = body.text();
    send(body, [args, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
        LIVE_LOG_REPLY("req ChangeAnchor . args:'%s' ec:%d(%s)", args, ec, error);
        if (ec != 0) {
            ONAIR_LOGE("req ChangeAnchor info. server failed");
            if (cb) cb(kChangeFailCode, kChangeServerFailed);
            return;
        }
        ONAIR_LOGV("req ChangeAnchor info. body='%s'", base::MaskSecrets(body).c_str());
        const BackendReply reply = BackendReply::Parse(body);
        // An ok code is enough, the reply's data is not looked at. Both failures give 9400, and
        // the text tells a transport failure from a failing reply.
        if (reply.ok()) {
            if (cb) cb(0, kSuccess);
            return;
        }
        ONAIR_LOGE("req ChangeAnchor Failed reading json string (%d): %s", reply.errorLine, reply.errorText.c_str());
        if (cb) cb(kChangeFailCode, kChangeDataFailed);
    });
    return true;
}

bool LiveRequest::getRoomStatus(const std::string& liveId, RoomStatusCallback cb) {
    // Does not clear the table first, so entries already there stay and those named in the reply
    // are updated. On each failure path the callback gets two empty lists.
    const liveapi::LiveBody body = LiveBodies::RoomStatus(liveId);
    const std::string& args = body.text();
    send(body, [this, args, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
        LIVE_LOG_REPLY("req getRoomStatus . args:'%s' ec:%d(%s)", args, ec, error);
        std::vector<RequestStreamInfo> push;
        std::vector<std::shared_ptr<PushStreamInfo>> pull;
        if (ec != 0) {
            ONAIR_LOGE("req getRoomStatus. net request failed");
            if (cb) cb(kStatusFailCode, kStatusNetFailed, push, pull);
            return;
        }
        ONAIR_LOGV("req getRoomStatus info. body='%s'", base::MaskSecrets(body).c_str());
        const BackendReply reply = BackendReply::Parse(body);
        if (!reply.ok()) {
            ONAIR_LOGE("req getRoomStatus. server failed");
            if (cb) cb(kStatusFailCode, kStatusServerFailed, push, pull);
            return;
        }
        if (!reply.dataIsObject()) {
            ONAIR_LOGE("req getRoomStatus. Failed reading json string (%d): %s", reply.errorLine,
                       reply.errorText.c_str());
            if (cb) cb(kStatusFailCode, kStatusDataFailed, push, pull);
            return;
        }
        // One direction holds for all push entries of the reply; -1 stands in when the key is
        // missing.
        const int direction = JsonGetInt(reply.data, "direction", -1);
        const json_t* pushArr = json_object_get(reply.data, "pushStreams");
        const int pushCount = json_is_array(pushArr) ? static_cast<int>(json_array_size(pushArr)) : 0;
        for (int i = 0; i < pushCount; ++i) {
            const json_t* item = json_array_get(pushArr, static_cast<size_t>(i));
            // Null elements are left out, but i still counts them, so the logged numbers are
            // positions in the reply's array and may have gaps.
            if (item == nullptr || json_is_null(item)) {
                continue;
            }
            RequestStreamInfo rs;
            rs.read(item, direction);  // the element's own "di_v2" gives way to the reply's direction
            ONAIR_LOGD("req getRoomStatus : %d/%d type:%d di:%d sId:%u/'%s' url:'%s'", i, pushCount, rs.streamType,
                       rs.di, rs.streamId, rs.streamName.c_str(), base::MaskSecrets(rs.url).c_str());
            // Push entries go to the caller only; they are not entered in the stream table.
            push.push_back(std::move(rs));
        }
        const json_t* pullArr = json_object_get(reply.data, "pullStreams");
        const int pullCount = json_is_array(pullArr) ? static_cast<int>(json_array_size(pullArr)) : 0;
        for (int i = 0; i < pullCount; ++i) {
            const json_t* item = json_array_get(pullArr, static_cast<size_t>(i));
            if (item == nullptr || json_is_null(item)) {
                continue;
            }
            PushStreamInfo info;
            if (json_is_object(item)) {
                info.parse(item);
            }
            // Only streams with ss equal to 1 go on; the others are neither added to the table nor
            // returned. From three elements with ss 1, 0 and 1 the caller gets two records, logged
            // as 0/3 and 2/3.
            if (info.ss != kStreamLive) {
                continue;
            }
            // This is the table's own record, so a later streamInfoAdd for the same name changes
            // what the caller holds.
            std::shared_ptr<PushStreamInfo> record = streamInfoAdd(info);
            ONAIR_LOGV("req getRoomStatus stream info.pull: %d/%d di:%d uId:'%s' sId:%u/'%s'", i, pullCount,
                       record->di_v2, record->uid.c_str(), static_cast<unsigned>(record->sid), record->sn.c_str());
            pull.push_back(std::move(record));
        }
        if (cb) cb(0, kSuccess, push, pull);
    });
    return true;
}

// ---- room information from other sources ----

void LiveRequest::setRoomInfo(const VKLIVE_INTER::RoomInfo& room) {
    LiveRoomInfo info = room;  // the room record both clients keep
    // The host is resolved for the anchor role whatever the user is, while enterRoom passes the
    // actual role.
    info.msu = LiveTransport::Instance().ResolveMediaHost(room.msu, true);
    setRoomInfo(info);
    ONAIR_LOGI("enterLiveRoomAnchor setRoomInfo(id,di,LM,meeting,mix,ip:port). ('%s'/%d/%d/%d/%d/'%s:%d')",
               info.masterId.c_str(), info.di_v2, info.multiPush, info.meeting, info.mix, info.msu.c_str(), info.msp);
}

// Takes the master id, meeting and multi-push values over from a stream; di_v2 and mix stay as
// they were.
void LiveRequest::roomInfoUpdate(const PushStreamInfo& stream) {
    LiveRoomInfo before;
    LiveRoomInfo after;
    {
        // Both copies are taken under the same lock as the change, so the log shows the exact
        // state before and after, while the log itself is written with the lock free.
        std::lock_guard<std::mutex> lock(textLock_);
        before = roomInfo_;
        roomInfo_.masterId = stream.mid;
        roomInfo_.meeting = stream.mtn;
        roomInfo_.multiPush = stream.mp;
        after = roomInfo_;
    }
    ONAIR_LOGI("roomInfoUpdate.(id,di,LM,meeting,mix) old:('%s'/%d/%d/%d/%d) new:('%s'/%d/%d/%d/%d)",
               before.masterId.c_str(), before.di_v2, before.multiPush, before.meeting, before.mix,
               after.masterId.c_str(), after.di_v2, after.multiPush, after.meeting, after.mix);
}

void LiveRequest::roomInfoUpdate(const std::string& masterId) {
    LiveRoomInfo before;
    LiveRoomInfo after;
    {
        std::lock_guard<std::mutex> lock(textLock_);
        before = roomInfo_;
        roomInfo_.masterId = masterId;
        after = roomInfo_;
    }
    // Prints "hasn't" when the former id was empty and "has" otherwise, which tells a first
    // setting from a change.
    ONAIR_LOGI("roomInfoUpdate.has%s (id) old:('%s') new:('%s'/%d/%d/%d/%d)", before.masterId.empty() ? "n't" : "",
               before.masterId.c_str(), after.masterId.c_str(), after.di_v2, after.multiPush, after.meeting, after.mix);
}

// Feeds the pull streams of a finished enter result into the table. The table is not cleared
// first, and each streamInfoAdd takes the lock by itself, so another thread can see the list half
// filled.
void LiveRequest::streamInfoAddAll(const VKLIVE_INTER::HttpEnterRoomResult& result) {
    for (const std::shared_ptr<VKLIVE_INTER::CStream>& stream : result.pull) {
        if (!stream || !stream->pullInfo()) {
            continue;
        }
        const VKLIVE_INTER::PullStreamInfo& src = *stream->pullInfo();
        // The two record types are copied field by field, so a field added to both must be added
        // here as well or the table entry keeps its default.
        PushStreamInfo info;
        info.mid = src.mid;
        info.uid = src.uid;
        info.dn = src.dn;
        info.can = src.can;
        info.sn = src.sn;
        info.sid = src.sid;
        info.st = src.st;
        info.t = src.t;
        info.ss = src.ss;
        info.vw = src.vw;
        info.vh = src.vh;
        // The names differ here: pusherId goes to ms, which streamInfoAdd logs as the pusher.
        info.ms = src.pusherId;
        info.e720 = src.e720;
        info.e480 = src.e480;
        info.e240 = src.e240;
        info.ea = src.ea;
        info.di_v2 = src.di_v2;
        info.dm = src.dm;
        info.mtn = src.mtn;
        info.mp = src.mp;
        info.mainSub = src.mainSub;
        streamInfoAdd(info);
    }
}

}  // namespace NS_VelkanliveSdk
