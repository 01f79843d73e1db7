// The live back-end client's stream table and stream requests: push-stream application, push start and pause reports,
// cloud recording with the record-info block, audience monitoring and the second-anchor save.
#include <cstring>

#include "base/SecretMask.h"
#include "common/BackendReply.h"
#include "common/JsonUtil.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/LiveRequestLog.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

using liveapi::LiveBodies;
using VKLIVE_COMMON::BackendReply;
using VKLIVE_COMMON::JsonGetInt;
using VKLIVE_COMMON::JsonGetString;

namespace {

// Keeps the table of known streams and sends the requests that concern streams. The table is a
// list of pairs of stream name and shared record, searched from the front under tableLock_;
// lookups hand out the shared record itself, so it can outlive its table entry. The requests
// follow one pattern: build a body, send it with a lambda, test the transport result, then the
// reply, and report through the callback. Of these replies, the pull streams of a push-stream
// application enter the table, while recording replies go to records_, from which getRecordInfos
// copies.
constexpr char kSuccess[] = "success";
constexpr char kApplyNetFailed[] = "req stream info. net request failed";
constexpr char kApplyServerFailed[] = "req stream info. server failed";
constexpr char kApplyDataFailed[] = "req stream info. data failed";
constexpr char kPushSucc[] = "push stream succ";
constexpr char kPushFailed[] = "get push stream data";
constexpr char kStopSucc[] = "stop push stream succ";
constexpr char kStopFailed[] = "stop push stream fail";
constexpr char kStartRecordFailed[] = "startrecord java return failed";
constexpr char kEndRecordFailed[] = "endrecord java return failed";
constexpr char kMonitorError[] = "error";
constexpr char kMonitorNoPullStream[] = "pullStream is error in data";
constexpr char kMonitorCodeError[] = "code error";
constexpr char kSlaveFailed[] = "failed";
constexpr char kSlaveParseFailed[] = "parse data failed";
constexpr char kRtmpScheme[] = "rtmp://";

// Failure codes for the application, push, pause, recording and second-anchor requests. The two
// monitoring requests have no code of their own: they pass on the transport's or the back end's
// number, or -1.
constexpr int kApplyFailCode = 8230;
constexpr int kPushFailCode = 7002;
constexpr int kStopFailCode = 7003;
constexpr int kStartRecordFailCode = 7014;
constexpr int kEndRecordFailCode = 7015;
constexpr int kSlaveFailCode = 9020;

// The host part of an RTMP address ("rtmp://host/app/..." gives "host"); "" when it is no RTMP address.
std::string RtmpHost(const std::string& url) {
    // The scheme is looked for anywhere in the text, not just at its start, and upper or lower
    // case matters.
    const size_t at = url.find(kRtmpScheme);
    if (at == std::string::npos) {
        return std::string();
    }
    const size_t start = at + sizeof(kRtmpScheme) - 1;
    const size_t end = url.find('/', start);
    // Without a slash after the host, all the remaining text is taken.
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The integer `key` of a JSON object, or -1.
int IntOrMinusOne(const json_t* obj, const char* key) { return JsonGetInt(obj, key, -1); }

}  // namespace

// ---- stream table ----

std::shared_ptr<PushStreamInfo> LiveRequest::streamInfoAdd(const PushStreamInfo& info) {
    // One lock spans the search and the append, so two threads adding the same name cannot both
    // append, and a name stays unique in the table.
    std::lock_guard<std::mutex> lock(tableLock_);
    for (auto& entry : streams_) {
        if (entry.first != info.sn) {
            continue;
        }
        // The record is updated in place and not replaced, so code that already holds it goes on
        // sharing the table's record.
        entry.second->update(info);
        ONAIR_LOGW("streamInfoAdd(%d). has exist stream info sId:'%s'/%d pusher:%d(%s)",
                   static_cast<int>(streams_.size()), info.sn.c_str(), info.sid, info.ms, info.uid.c_str());
        return entry.second;
    }
    ONAIR_LOGV("streamInfoAdd(%d). sId:'%s'/%d pusher:%d(%s)", static_cast<int>(streams_.size()), info.sn.c_str(),
               info.sid, info.ms, info.uid.c_str());
    // The table gets its own copy of info, so the caller's object has no tie to it afterwards. The
    // size logged above is the one before this append: the first stream logs 0.
    auto record = std::make_shared<PushStreamInfo>(info);
    streams_.emplace_back(info.sn, record);
    return record;
}

// Returns the record under this name, or null when the table has none. A record in return does not
// mean the entry is gone: it stays when markDeletedUnlessBroken refuses, even with erase true, and
// it stays when erase is false.
std::shared_ptr<PushStreamInfo> LiveRequest::streamInfoDel(const std::string& streamName, bool erase) {
    std::lock_guard<std::mutex> lock(tableLock_);
    const int before = static_cast<int>(streams_.size());
    std::string outcome;
    std::shared_ptr<PushStreamInfo> result;
    for (auto it = streams_.begin(); it != streams_.end(); ++it) {
        if (it->first != streamName) {
            continue;
        }
        // This extra reference keeps the record alive past the erase below. Without it the table
        // could be the last owner, and the record would be destroyed, and its player stopped,
        // while tableLock_ is held.
        result = it->second;
        if (!result->markDeletedUnlessBroken()) {
            outcome += " pps->streamState == ELiveStreamState::LSS_BREAK dont deleted";
        } else if (erase) {
            // Erasing invalidates the iterator, so the loop must not go on after this; the break
            // below ends it.
            streams_.erase(it);
            outcome += " is delete";
        }
        break;
    }
    // " has deleted" in the log means that no entry had the name, not that this call removed one.
    if (!result) {
        outcome += " has deleted";
    }
    ONAIR_LOGD("streamInfoDel(%d). sId:'%s'%s args.del:%d size:%d", before, streamName.c_str(), outcome.c_str(),
               erase ? 1 : 0, static_cast<int>(streams_.size()));
    return result;
}

// An entry marked deleted counts as missing unless includeDeleted is true. The flag is the way to
// fetch a record that streamInfoDel left in the table with erase false.
std::shared_ptr<PushStreamInfo> LiveRequest::streamInfoGet(const std::string& streamName, bool includeDeleted) {
    std::lock_guard<std::mutex> lock(tableLock_);
    for (const auto& entry : streams_) {
        if (entry.first != streamName) {
            continue;
        }
        const bool del = entry.second->isDeleted();
        // Names are unique, so there is nothing further to search; a deleted entry ends in the
        // same warning and null as an unknown name.
        if (del && !includeDeleted) {
            break;
        }
        ONAIR_LOGV("streamInfoGet from sn:%d/'%s' del:%d", static_cast<int>(streams_.size()), streamName.c_str(),
                   del ? 1 : 0);
        return entry.second;
    }
    ONAIR_LOGW("streamInfoGet from sn:'%s' not exist.", streamName.c_str());
    return nullptr;
}

std::shared_ptr<PushStreamInfo> LiveRequest::streamInfoGet(int sid) {
    std::lock_guard<std::mutex> lock(tableLock_);
    // 0 is taken as "no id" and never looked up, so an entry whose sid is 0 cannot be found this
    // way.
    if (sid != 0) {
        for (const auto& entry : streams_) {
            if (entry.second->sid != sid) {
                continue;
            }
            // The table keeps names unique, not ids. The first entry with this sid decides the
            // result: if it is deleted, the search ends with null.
            if (entry.second->isDeleted()) {
                break;
            }
            return entry.second;
        }
    }
    ONAIR_LOGW("streamInfoGet from sId:%d not exist.", sid);
    return nullptr;
}

// Finds the stream that draws into a window; 0 counts as no window. rendersTo is called with
// tableLock_ held, so it must not call back into the table's methods, which take the same
// non-recursive mutex.
std::shared_ptr<PushStreamInfo> LiveRequest::streamInfoGetByWindow(uintptr_t window) {
    std::lock_guard<std::mutex> lock(tableLock_);
    if (window != 0) {
        for (const auto& entry : streams_) {
            if (!entry.second->rendersTo(window)) {
                continue;
            }
            if (entry.second->isDeleted()) {
                break;
            }
            return entry.second;
        }
    }
    ONAIR_LOGW("streamInfoGet from hwnd:%lX not exist.", static_cast<unsigned long>(window));
    return nullptr;
}

// Counts entries marked deleted as well, so true does not promise that streamInfoGet returns the
// record when includeDeleted is false.
bool LiveRequest::streamInfoHas(const std::string& streamName) {
    std::lock_guard<std::mutex> lock(tableLock_);
    for (const auto& entry : streams_) {
        if (entry.first == streamName) {
            return true;
        }
    }
    return false;
}

// Returns a snapshot in the order of adding, deleted entries included. Callers can walk it without
// tableLock_, and later adds or removals do not alter the list, but the records in it are shared
// and may still change.
std::vector<std::shared_ptr<PushStreamInfo>> LiveRequest::streamInfoList() {
    std::lock_guard<std::mutex> lock(tableLock_);
    std::vector<std::shared_ptr<PushStreamInfo>> list;
    list.reserve(streams_.size());
    for (const auto& entry : streams_) {
        list.push_back(entry.second);
    }
    return list;
}

void LiveRequest::streamInfoClear() {
    // The records are dropped outside the lock: a record's last owner stops its player, whose thread may be waiting
    // for the table.
    std::vector<std::pair<std::string, std::shared_ptr<PushStreamInfo>>> dropped;
    {
        std::lock_guard<std::mutex> lock(tableLock_);
        // Swapping with an empty list clears the table without destroying a record. dropped is
        // declared ahead of the guard's block and so is destroyed after the unlock; declared after
        // the guard inside the block, it would go first.
        dropped.swap(streams_);
    }
}

// ---- stream application ----

bool LiveRequest::applyPushStream(const std::string& roomId, uint64_t typeBits, ApplyStreamCallback cb) {
    // Asks for streams to push and gets the room's pull streams in the same reply. The three
    // failures share 8230 and differ in their text, each with two empty lists. As with the other
    // requests, true is returned in every case and says nothing about the outcome.
    const liveapi::LiveBody body = LiveBodies::ApplyPushStream(roomId, typeBits);
    const std::string& args = body.text();
    ONAIR_LOGI("LiveRequest::applyPushStream t:%016llX strPost='%s'", static_cast<unsigned long long>(typeBits),
               args.c_str());
    send(body, [this, args, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
        LIVE_LOG_REPLY("req stream info. args:'%s' ec:%d(%s)", args, ec, error);
        std::vector<RequestStreamInfo> push;
        std::vector<std::shared_ptr<PushStreamInfo>> pull;
        if (ec != 0) {
            ONAIR_LOGE("req stream info. net request failed");
            if (cb) cb(kApplyFailCode, kApplyNetFailed, push, pull);
            return;
        }
        ONAIR_LOGV("req stream info. body='%s'", base::MaskSecrets(body).c_str());
        const BackendReply reply = BackendReply::Parse(body);
        if (!reply.ok()) {
            ONAIR_LOGE("req stream info. server failed");
            if (cb) cb(kApplyFailCode, kApplyServerFailed, push, pull);
            return;
        }
        if (!reply.dataIsObject()) {
            ONAIR_LOGE("req stream info. Failed reading json string (%d): %s", reply.errorLine,
                       reply.errorText.c_str());
            if (cb) cb(kApplyFailCode, kApplyDataFailed, push, pull);
            return;
        }
        // Both values belong to the reply as a whole and are given to each push entry; -1 marks a
        // missing one.
        const int direction = IntOrMinusOne(reply.data, "direction");
        const int encrypt = IntOrMinusOne(reply.data, "encrypt");
        const json_t* pushArr = json_object_get(reply.data, "pushStreams");
        const size_t pushCount = json_is_array(pushArr) ? json_array_size(pushArr) : 0;
        for (size_t i = 0; i < pushCount; ++i) {
            const json_t* item = json_array_get(pushArr, i);
            RequestStreamInfo rs;
            rs.read(item, direction);
            // Set after read, so the reply's value stands whatever read has put there.
            rs.encrypt = encrypt;
            const std::string host = RtmpHost(rs.url);
            // RtmpHost gives "" for an address without the scheme, so without this test such an
            // entry would replace the stored host with an empty one. With several RTMP entries,
            // the host of the last one remains.
            if (rs.url.find(kRtmpScheme) != std::string::npos) {
                setPushHost(host);
            }
            ONAIR_LOGD("req stream info.push: %d/%d type:%d di:%d sId:%u/'%s' url:'%s'", static_cast<int>(i),
                       static_cast<int>(pushCount), rs.streamType, rs.di, rs.streamId, rs.streamName.c_str(),
                       base::MaskSecrets(rs.url).c_str());
            push.push_back(std::move(rs));
        }
        // Read once ahead of the loop, so all elements are compared with the same id even if it
        // changes meanwhile.
        const std::string masterId = getMasterId();
        const json_t* pullArr = json_object_get(reply.data, "pullStreams");
        const size_t pullCount = json_is_array(pullArr) ? json_array_size(pullArr) : 0;
        for (size_t i = 0; i < pullCount; ++i) {
            PushStreamInfo info;
            const json_t* item = json_array_get(pullArr, i);
            if (json_is_object(item)) {
                info.parse(item);
            }
            // The master's own stream is kept out of both the table and the result. ss is not
            // looked at here, whereas getRoomStatus lets only ss 1 through.
            if (info.uid == masterId) {
                ONAIR_LOGV("pusher:'%s' anchorId '%s'", info.uid.c_str(), masterId.c_str());
                continue;
            }
            // A name already in the table updates its record. Nothing is cleared beforehand, so
            // streams missing from this reply stay in the table.
            std::shared_ptr<PushStreamInfo> record = streamInfoAdd(info);
            ONAIR_LOGV("req stream info.pull: %d/%d di:%d uId:'%s' sId:%u/'%s'", static_cast<int>(i),
                       static_cast<int>(pullCount), record->di_v2, record->uid.c_str(),
                       static_cast<unsigned>(record->sid), record->sn.c_str());
            pull.push_back(std::move(record));
        }
        if (cb) cb(0, kSuccess, push, pull);
    });
    return true;
}

// ---- push start and pause reports ----

bool LiveRequest::StartPush2(const std::string& roomId, const std::vector<PushStreamItem>& items, int action,
                             ResultCallback cb) {
    // Reports the pushed items together with the given action. The handler captures no this: the
    // reply changes nothing in the client and only decides what the callback gets.
    const liveapi::LiveBody body = LiveBodies::StartPush(roomId, action, items, kBodyStyle);
    const std::string& args = body.text();
    ONAIR_LOGI("LiveRequest::StartPush2 args:'%s'", args.c_str());
    send(body, [args, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
        LIVE_LOG_REPLY("StartPush2: args:'%s' ec:%d(%s)", args, ec, error);
        if (ec != 0) {
            if (cb) cb(kPushFailCode, kPushFailed);
            return;
        }
        ONAIR_LOGI("StartPush2:'%s'", base::MaskSecrets(body).c_str());
        const BackendReply reply = BackendReply::Parse(body);
        // An ok code alone is not success here; the reply must also carry a data object.
        if (reply.ok() && reply.dataIsObject()) {
            if (cb) cb(0, kPushSucc);
            return;
        }
        // Both remaining cases give the caller 7002 with the same text; only the log tells an
        // accepted reply without a data object from a failing code.
        if (reply.ok()) {
            ONAIR_LOGE("StartPush: Failed reading json string (%d): %s", reply.errorLine, reply.errorText.c_str());
        } else {
            ONAIR_LOGE("StartPush2: code:%s(%s)  er:%d(%s)", reply.code.c_str(), reply.msg.c_str(), reply.errorLine,
                       reply.errorText.c_str());
        }
        if (cb) cb(kPushFailCode, kPushFailed);
    });
    return true;
}

// Counterpart of StartPush2, sent as a pause body and without an action. It leaves the stream
// table alone, so an entry that should go needs its own streamInfoDel call.
bool LiveRequest::StopPush2(const std::string& roomId, const std::vector<PushStreamItem>& items, ResultCallback cb) {
    const liveapi::LiveBody body = LiveBodies::PausePush(roomId, items);
    const std::string& args = body.text();
    ONAIR_LOGI("StopPush2 arg: '%s'", args.c_str());
    send(body, [args, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
        LIVE_LOG_REPLY("stopPush2: args:'%s' ec:%d(%s)", args, ec, error);
        if (ec != 0) {
            if (cb) cb(kStopFailCode, kStopFailed);
            return;
        }
        ONAIR_LOGI("StopPush2:'%s'", base::MaskSecrets(body).c_str());
        const BackendReply reply = BackendReply::Parse(body);
        // The rule is that of StartPush2, but a failing reply writes no error line of its own; the
        // body logged above is what shows the cause.
        if (reply.ok() && reply.dataIsObject()) {
            if (cb) cb(0, kStopSucc);
            return;
        }
        if (cb) cb(kStopFailCode, kStopFailed);
    });
    return true;
}

// ---- recording ----

bool LiveRequest::StartRecord(const std::string& roomId, const std::vector<std::string>& streamNames,
                              ResultCallback cb) {
    // One builder serves both recording requests: true makes the start body here, false the end
    // body in EndRecord.
    const liveapi::LiveBody body = LiveBodies::Record(true, roomId, streamNames);
    const std::string& args = body.text();
    send(body, [this, args, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
        LIVE_LOG_REPLY("StartRecord: args:'%s' ec:%d(%s)", args, ec, error);
        if (ec != 0) {
            if (cb) cb(kStartRecordFailCode, kStartRecordFailed);
            return;
        }
        const BackendReply reply = BackendReply::Parse(body);
        if (!reply.ok()) {
            ONAIR_LOGE("startrecord: Failed reading json string (%d): %s", reply.errorLine, reply.errorText.c_str());
            if (cb) cb(kStartRecordFailCode, kStartRecordFailed);
            return;
        }
        // Filled before the callback, so a callback that calls getRecordInfos gets the data of
        // this reply. The failure paths return earlier and leave records_ as it was.
        records_.Fill(reply.data);
        if (cb) cb(0, kSuccess);
    });
    return true;
}

// Takes the same path as StartRecord with its own code, 7015. Its reply line in the log begins
// with "EndLive", which is the word to search for.
bool LiveRequest::EndRecord(const std::string& roomId, const std::vector<std::string>& streamNames, ResultCallback cb) {
    const liveapi::LiveBody body = LiveBodies::Record(false, roomId, streamNames);
    const std::string& args = body.text();
    send(body, [this, args, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
        LIVE_LOG_REPLY("EndLive: args:'%s' ec:%d(%s)", args, ec, error);
        if (ec != 0) {
            if (cb) cb(kEndRecordFailCode, kEndRecordFailed);
            return;
        }
        const BackendReply reply = BackendReply::Parse(body);
        if (!reply.ok()) {
            ONAIR_LOGE("endrecord: Failed reading json string (%d): %s", reply.errorLine, reply.errorText.c_str());
            if (cb) cb(kEndRecordFailCode, kEndRecordFailed);
            return;
        }
        // Start and end replies go into the same records_, so getRecordInfos does not tell which
        // request filled it.
        records_.Fill(reply.data);
        if (cb) cb(0, kSuccess);
    });
    return true;
}

int LiveRequest::getRecordInfos(RecordInfo* dest) { return records_.Copy(dest); }

// ---- audience monitoring ----

bool LiveRequest::monitorAudience(const std::string& appId, const std::string& userId, const std::string& roomId,
                                  MonitorCallback cb) {
    // The builder takes roomId before userId, the reverse of this method's own parameters. All
    // three are strings, so a swap would still compile.
    const liveapi::LiveBody body = LiveBodies::ApplyMonitor(appId, roomId, userId);
    const std::string& args = body.text();
    send(body, [args, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
        LIVE_LOG_REPLY("monitorAudience: args:'%s' ec:%d(%s)", args, ec, error);
        if (ec != 0) {
            ONAIR_LOGE("link server error,ec:%d,ei%s", ec, error.c_str());
            // The transport's code and text go out unchanged, not mapped to a fixed code. The
            // c_str() pointers given to the callback are valid only during the call, here and in
            // the cases below.
            if (cb) cb(ec, error.c_str(), "");
            return;
        }
        ONAIR_LOGI("monitorAudienct body data:'%s'", base::MaskSecrets(body).c_str());
        const BackendReply reply = BackendReply::Parse(body, std::string());
        if (reply.ok() && reply.dataIsObject()) {
            const std::string pullStream = JsonGetString(reply.data, "pullStream");
            if (cb) cb(0, kSuccess, pullStream.c_str());
            ONAIR_LOGI("SUCCESS,data:%s", pullStream.c_str());
            return;
        }
        ONAIR_LOGE("monitorAudience: Failed reading json string (%s),%s,%s", reply.code.c_str(), reply.msg.c_str(), "");
        // Accepted but without a data object: the caller gets -1, and the explanation sits in the
        // third argument, where success passes the pull stream. That argument is a stream only
        // when the first one is 0.
        if (reply.ok()) {
            if (cb) cb(-1, kMonitorError, kMonitorNoPullStream);
            return;
        }
        // For a failing reply the caller gets the back end's own number, read from the top level
        // of the reply and not from its data; -1 when there is none.
        if (cb) cb(IntOrMinusOne(reply.root.get(), "code"), kMonitorError, "");
    });
    return true;
}

bool LiveRequest::stopMonitorAudience(const std::string& userId, const std::string& roomId,
                                      const std::string& audienceId, ResultCallback cb) {
    const liveapi::LiveBody body = LiveBodies::StopMonitor(userId, roomId, audienceId);
    const std::string& args = body.text();
    send(body, [args, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
        LIVE_LOG_REPLY("monitorAudience: args:'%s' ec:%d(%s)", args, ec, error);
        if (ec != 0) {
            if (cb) cb(ec, error.c_str());
            ONAIR_LOGE("stop monitor audience error,ec:%d,ei:%s", ec, error.c_str());
            return;
        }
        ONAIR_LOGI("stopMonitorAudienct body data:'%s'", base::MaskSecrets(body).c_str());
        const BackendReply reply = BackendReply::Parse(body);
        if (reply.ok() && reply.dataIsObject()) {
            // An accepted reply still carries its own code and msg inside data, and these go to
            // the caller as they are. Data {"code":3,"msg":"busy"} gives cb(3, "busy") although
            // the reply itself was ok, so the caller has to test the code; without one it gets -1.
            const std::string msg = JsonGetString(reply.data, "msg");
            if (cb) cb(IntOrMinusOne(reply.data, "code"), msg.c_str());
            return;
        }
        if (reply.ok()) {
            if (cb) cb(-1, "");
            ONAIR_LOGE("monitorAudience: Failed reading json string (%s),%s", reply.code.c_str(), "");
            return;
        }
        if (cb) cb(IntOrMinusOne(reply.data, "code"), kMonitorCodeError);
        ONAIR_LOGE("monitor audience code:%s", reply.code.c_str());
    });
    return true;
}

// ---- second anchor ----

bool LiveRequest::saveSlaveUserId(const std::string& roomId, const std::string& masterId, const std::string& userId,
                                  ResultCallback cb) {
    // The handler keeps nothing of the result: neither the room record nor the stream table
    // changes when the second anchor is saved.
    const liveapi::LiveBody body = LiveBodies::SaveSlaveUserId(roomId, masterId, userId);
    const std::string& args = body.text();
    send(body, [args, cb = std::move(cb)](int ec, const std::string& error, const std::string& body) {
        LIVE_LOG_REPLY("save second anchor args:'%s' ec:%d(%s)", args, ec, error);
        if (ec != 0) {
            if (cb) cb(ec, error.c_str());
            return;
        }
        ONAIR_LOGV("save second anchor. body:'%s'", base::MaskSecrets(body).c_str());
        const BackendReply reply = BackendReply::Parse(body);
        if (reply.ok() && reply.dataIsObject()) {
            // The ids are only logged. A missing list, or one that is not an array, counts as zero
            // ids and the request still succeeds.
            const json_t* ids = json_object_get(reply.data, "userIds");
            const size_t n = json_is_array(ids) ? json_array_size(ids) : 0;
            for (size_t i = 0; i < n; ++i) {
                const json_t* id = json_array_get(ids, i);
                // json_string_value returns null for an element that is not a string, and null
                // must not reach %s, so "" is printed in its place.
                ONAIR_LOGV("save second anchor. %d/%d uId:'%s'", static_cast<int>(i), static_cast<int>(n),
                           json_is_string(id) ? json_string_value(id) : "");
            }
            if (cb) cb(0, kSuccess);
            return;
        }
        // An accepted reply without a data object gives 9020 with "failed", a reply that is not ok
        // gives 9020 with "parse data failed". A transport failure is told apart by its code,
        // since it passes ec itself.
        if (reply.ok()) {
            if (cb) cb(kSlaveFailCode, kSlaveFailed);
            ONAIR_LOGE("save second anchor: not data");
            return;
        }
        ONAIR_LOGE("save second anchor: Failed reading json string (%d): %s", reply.errorLine, reply.errorText.c_str());
        if (cb) cb(kSlaveFailCode, kSlaveParseFailed);
    });
    return true;
}

}  // namespace NS_VelkanliveSdk
