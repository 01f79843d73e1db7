// The request bodies of the live back end, one builder per request.
#include "liveapi/LiveBodies.h"

#include <jansson.h>

#include "common/FormBody.h"
#include "common/JsonUtil.h"

namespace liveapi {

using VKLIVE_COMMON::FormBody;
using VKLIVE_COMMON::JsonPtr;
using VKLIVE_COMMON::JsonSetInt;
using VKLIVE_COMMON::JsonSetString;

namespace {

// Bits of the stream application's type argument and the stream type codes they ask for, in the order they are sent.
constexpr struct {
    // Rows are tested in table order, and that order, not the bit value, decides the order of the
    // codes in the body. For example, 0x14 matches 0x4 and 0x10 and asks for 3001 and then 6001. A
    // bit without a row, such as 0x1 or 0x20, is silently ignored.
    uint64_t bit;
    int code;
} kApplyTypes[] = {
    {0x2, 2001}, {0x4, 3001}, {0x8, 4001}, {0x10, 6001}, {0x40, 7001}, {0x80, 9001}, {0x100, 9011},
};

// Stream types of the screen and the window: the ones whose push start carries "desktopMute": 1.
constexpr int kScreenType = 3001;
// Both codes also appear in kApplyTypes (bits 0x4 and 0x8), so a change to either has to be made
// in both places or a stream applied for under one code loses its desktopMute at push start.
constexpr int kWindowType = 4001;

// Keys pair with the caller's values by position alone, so reordering this list relabels the
// values without any compile error.
constexpr const char* kLoginLogKeys[] = {"tt", "os", "ot", "lo", "ip", "lid", "lun"};
constexpr const char* kNetworkLogKeys[] = {"nt", "ss", "no", "nce", "ti", "sn", "rr", "cf", "bt"};

constexpr char kPlatformPc[] = "3";
constexpr int kConfigType = 1;
// Body for requests that have no parameters of their own; IpInfo and UploadToken send it
// unchanged.
constexpr char kPlaceholderBody[] = "a=a";

// N is deduced from both the key list and the value array, so a key added without widening the
// matching array fails to compile instead of leaving a key unpaired.
template <size_t N>
std::string TextObject(const char* const (&keys)[N], const std::array<std::string, N>& values) {
    JsonPtr obj(json_object());
    for (size_t i = 0; i < N; ++i) {
        JsonSetString(obj.get(), keys[i], values[i]);
    }
    return VKLIVE_COMMON::JsonDumpCompact(obj.get());
}

// {"liveId", "action" (when given), "streams": one object per stream, written by `write`} in compact JSON.
template <typename WriteFn>
std::string StreamsBody(const std::string& liveId, const int* action, const std::vector<PushEntry>& streams,
                        WriteFn write) {
    // Only the root sits in a JsonPtr. The list and the stream objects are raw pointers until the
    // jansson "_new" calls below pass their ownership upwards.
    JsonPtr root(json_object());
    JsonSetString(root.get(), "liveId", liveId);
    // The action comes as a pointer so that leaving it out differs from sending 0: null writes no
    // key at all, while a pointer to 0 writes "action":0.
    if (action != nullptr) {
        JsonSetInt(root.get(), "action", *action);
    }
    json_t* list = json_array();
    for (const PushEntry& s : streams) {
        json_t* o = json_object();
        // The object is filled before it is attached; the writer alone decides which keys a stream
        // carries, so StartPush and PausePush share everything else here.
        write(o, s);
        // json_array_append_new takes over the reference to the object, so releasing it here as
        // well would free it twice.
        json_array_append_new(list, o);
    }
    // Ownership of the list moves to the root, which then holds the whole tree. With no streams
    // the key is still written, as an empty array.
    json_object_set_new(root.get(), "streams", list);
    return VKLIVE_COMMON::JsonDumpCompact(root.get());
}

bool IsDesktopStream(int streamType) { return streamType == kScreenType || streamType == kWindowType; }

}  // namespace

// ---- room requests ----

LiveBody LiveBodies::RtcToken(const std::string& appId, const std::string& userId) {
    return {LiveCall::RtcToken, FormBody().Add("appId", appId).Add("liveId", "").Add("userId", userId).str()};
}

LiveBody LiveBodies::EnterRoom(bool anchor, const RoomEntry& f, const Style& style) {
    FormBody form;
    form.Add("liveId", f.liveId);
    // This test and its negation after "largeLive" are complementary, so userId goes out exactly
    // once whichever style is chosen. Keep the two in step when changing either.
    if (style.enterUserIdSecond) {
        form.Add("userId", f.userId);
    }
    form.Add("type", f.type);
    if (style.enterSendsApply) {
        form.Add("apply", f.apply);
    }
    form.Add("flag", f.flag)
        .Add("needRecord", f.needRecord)
        .Add("phone", f.phone)
        .Add("companyId", f.companyId)
        .Add("companyName", f.companyName)
        .Add("liveSubject", f.liveSubject)
        .Add("largeLive", f.largeLive);
    if (!style.enterUserIdSecond) {
        form.Add("userId", f.userId);
    }
    // The anchor flag changes only the request tag, and through it the path; the fields are the
    // same for both.
    return {anchor ? LiveCall::EnterRoomAnchor : LiveCall::EnterRoom, form.str()};
}

LiveBody LiveBodies::LeaveRoom(bool anchor, const std::string& liveId, int type, int txid) {
    return {anchor ? LiveCall::LeaveRoomAnchor : LiveCall::LeaveRoom,
            FormBody().Add("liveId", liveId).Add("type", type).Add("txid", txid).str()};
}

LiveBody LiveBodies::ChangeAnchor(const std::string& liveId, const std::string& userId) {
    return {LiveCall::ChangeAnchor, FormBody().Add("liveId", liveId).Add("userId", userId).str()};
}

LiveBody LiveBodies::RoomStatus(const std::string& liveId) {
    return {LiveCall::RoomStatus, FormBody().Add("liveId", liveId).str()};
}

// ---- stream requests ----

LiveBody LiveBodies::ApplyPushStream(const std::string& liveId, uint64_t typeBits) {
    FormBody form;
    form.Add("liveId", liveId);
    // Each match adds another field under the same name, so "streamType" may repeat in the body.
    // When no bit matches, the body holds only the liveId.
    for (const auto& type : kApplyTypes) {
        if ((typeBits & type.bit) != 0) {
            form.Add("streamType", type.code);
        }
    }
    return {LiveCall::ApplyPushStream, form.str()};
}

LiveBody LiveBodies::StartPush(const std::string& liveId, int action, const std::vector<PushEntry>& streams,
                               const Style& style) {
    // Capturing style by reference is enough because StreamsBody runs the writer to completion
    // before it returns; the lambda is not kept.
    const auto write = [&style](json_t* o, const PushEntry& s) {
        JsonSetString(o, "streamName", s.streamName);
        JsonSetInt(o, "streamType", s.streamType);
        JsonSetInt(o, "videoWidth", s.videoWidth);
        JsonSetInt(o, "videoHeight", s.videoHeight);
        JsonSetInt(o, "audio", s.audio);
        JsonSetInt(o, "mp", s.mp);
        const bool desktop = IsDesktopStream(s.streamType);
        // A stream of type 3001 or 4001 gets 1 under either style. A stream of type 2001 gets 0
        // when the style asks for the key on every stream, and no key otherwise.
        if (desktop || style.pushDesktopMuteOnEveryStream) {
            JsonSetInt(o, "desktopMute", desktop ? 1 : 0);
        }
        if (style.pushSendsMsid) {
            JsonSetString(o, "msid", s.msid);
        }
        JsonSetInt(o, "tag", s.tag);
        JsonSetInt(o, "rate", s.rate);
        JsonSetInt(o, "vfps", s.vfps);
        JsonSetInt(o, "afps", s.afps);
    };
    // The action belongs to the request as a whole here, so it is written beside liveId; its
    // address is used only during this call.
    return {LiveCall::StartPush, StreamsBody(liveId, &action, streams, write)};
}

LiveBody LiveBodies::PausePush(const std::string& liveId, const std::vector<PushEntry>& streams) {
    // Here the action is per stream, the reverse of StartPush: each object carries its own, and
    // the null passed below keeps the top-level key out. One request can therefore mix different
    // actions.
    const auto write = [](json_t* o, const PushEntry& s) {
        JsonSetString(o, "streamName", s.streamName);
        JsonSetInt(o, "action", s.action);
        JsonSetInt(o, "tag", s.tag);
    };
    return {LiveCall::PausePush, StreamsBody(liveId, nullptr, streams, write)};
}

LiveBody LiveBodies::Record(bool start, const std::string& liveId, const std::vector<std::string>& streamNames) {
    FormBody form;
    form.Add("liveId", liveId);
    // Each name becomes its own "streamNames" field, in the caller's order and with duplicates
    // kept. An empty list leaves the liveId alone in the body.
    for (const std::string& name : streamNames) {
        form.Add("streamNames", name);
    }
    return {start ? LiveCall::RecordStart : LiveCall::RecordEnd, form.str()};
}

LiveBody LiveBodies::ApplyMonitor(const std::string& appId, const std::string& liveId, const std::string& userId) {
    return {LiveCall::ApplyMonitor, FormBody().Add("appId", appId).Add("liveId", liveId).Add("userId", userId).str()};
}

LiveBody LiveBodies::StopMonitor(const std::string& userId, const std::string& roomId, const std::string& audienceId) {
    return {LiveCall::StopMonitor,
            FormBody().Add("userId", userId).Add("roomId", roomId).Add("audienceId", audienceId).str()};
}

// The argument order is not the wire order: masterId comes before userId here but is sent last, as
// "mid". Both are strings, so swapped arguments would compile and exchange the two ids.
LiveBody LiveBodies::SaveSlaveUserId(const std::string& liveId, const std::string& masterId,
                                     const std::string& userId) {
    return {LiveCall::SaveSlaveUserId,
            FormBody().Add("liveId", liveId).Add("userId", userId).Add("mid", masterId).str()};
}

// ---- configuration requests ----

LiveBody LiveBodies::LiveConfig(const std::string& appId) {
    return {LiveCall::LiveConfig,
            FormBody().Add("platform", kPlatformPc).Add("appId", appId).Add("type", kConfigType).str()};
}

LiveBody LiveBodies::AnalyticsConfig() {
    return {LiveCall::AnalyticsConfig, FormBody().Add("platform", kPlatformPc).str()};
}

LiveBody LiveBodies::LargeLiveConfig(const std::string& appId, const std::string& liveId, const std::string& userId) {
    return {LiveCall::LargeLiveConfig,
            FormBody().Add("appId", appId).Add("liveId", liveId).Add("userId", userId).str()};
}

// The query is already part of this request's path in the request table, so the body carries no
// information.
LiveBody LiveBodies::IpInfo() { return {LiveCall::IpInfo, kPlaceholderBody}; }

// ---- diagnostics ----

LiveBody LiveBodies::UploadToken() { return {LiveCall::UploadToken, kPlaceholderBody}; }

LiveBody LiveBodies::ErrorCode(const std::string& errCode, const std::string& errMsg, const std::string& desc,
                               const std::string& fileName) {
    return {LiveCall::UploadErrorCode,
            FormBody().Add("errCode", errCode).Add("errMsg", errMsg).Add("desc", desc).Add("fileName", fileName).str()};
}

// The result is JSON text, which fits the JSON flag that UploadMonitorLog has in the request
// table. NetworkLog and RatesLog use the same request and have to stay JSON for the same reason.
LiveBody LiveBodies::LoginLog(const std::array<std::string, 7>& values) {
    return {LiveCall::UploadMonitorLog, TextObject(kLoginLogKeys, values)};
}

// The nine values must arrive in the order of kNetworkLogKeys; the array type checks their number,
// not their order.
LiveBody LiveBodies::NetworkLog(const std::array<std::string, 9>& values) {
    return {LiveCall::UploadMonitorLog, TextObject(kNetworkLogKeys, values)};
}

LiveBody LiveBodies::RatesLog(const std::vector<std::string>& rates) {
    // The root is an array here, not an object, so the samples have no keys and are told apart by
    // position only.
    JsonPtr list(json_array());
    for (const std::string& r : rates) {
        // json_string returns null for text that is not valid UTF-8, and the append then adds
        // nothing, so such a sample is missing and later ones move up by one. The array takes
        // ownership of each string it accepts.
        json_array_append_new(list.get(), json_string(r.c_str()));
    }
    return {LiveCall::UploadMonitorLog, VKLIVE_COMMON::JsonDumpCompact(list.get())};
}

// ---- name resolution ----

LiveBody LiveBodies::HttpDns(const std::string& host) { return {LiveCall::HttpDns, FormBody().Add("dn", host).str()}; }

}  // namespace liveapi
