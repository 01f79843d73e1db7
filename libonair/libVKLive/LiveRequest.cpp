// The room engine's business client of the live back end: environment, header lines, the request envelope, room
// entry with media-host resolution, the other room and stream requests, record tasks and merge configurations.
#include "libVKLive/LiveRequest.h"

#include <cstring>

#include "common/FormBody.h"
#include "common/JsonUtil.h"
#include "libVkLiveSdk/LiveRequestLog.h"
#include "util/CHttpClient.h"
#include "util/HttpAsyn.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"
#include "win/ComputerName.h"

namespace VKLIVE_INTER {

using VKLIVE_COMMON::FormBody;
using VKLIVE_COMMON::JsonGetInt;
using VKLIVE_COMMON::JsonGetString;
using VKLIVE_COMMON::JsonPtr;

namespace {

constexpr char kPathRtcToken[] = "/live/sdk/getRtcTokenStr.do";
constexpr char kPathEnter[] = "/live/sdk/entryLiveRoom.do";
constexpr char kPathEnterAnchor[] = "/live/sdk/entryLiveRoomAnchor.do";
constexpr char kPathLeave[] = "/live/sdk/leaveLiveRoom.do";
constexpr char kPathLeaveAnchor[] = "/live/sdk/leaveLiveRoomAnchor.do";
constexpr char kPathChangeAnchor[] = "/live/sdk/changeAnchor.do";
constexpr char kPathRoomStatus[] = "/live/sdk/roomStatus.do";
constexpr char kPathApplyPushStream[] = "/live/sdk/applyPushStream.do";
constexpr char kPathStartPush2[] = "/live/sdk/startPush2.do";
constexpr char kPathPausePush2[] = "/live/sdk/pausePush2.do";
constexpr char kPathRecordStart[] = "/live/sdk/live/stream_record_start.do";
constexpr char kPathRecordEnd[] = "/live/sdk/live/stream_record_end.do";

constexpr char kVersion[] = "4.4.1";
constexpr int kDevice = 3;
constexpr char kBuildTag[] = "20200424-1050";
constexpr int kDnsTimeoutMs = 2000;

constexpr char kHeaderAppId[] = "appId: ";
constexpr char kHeaderLiveId[] = "liveId: ";
constexpr char kHeaderToken[] = "token: ";
constexpr char kHeaderImei[] = "imei: ";
constexpr char kHeaderVersion[] = "version: ";
constexpr char kHeaderDevice[] = "device: ";
constexpr char kContentTypeJson[] = "Content-Type: application/json";

constexpr char kRequestFailed[] = "request failed";
constexpr char kJsonParseError[] = "json parse error";
constexpr char kRspCodeError[] = "rsp code error";
constexpr char kRspDataNone[] = "rsp data is none";
constexpr char kFaild[] = "faild";
constexpr char kFail[] = "fail";
constexpr char kSuc[] = "suc";
constexpr char kSuccess[] = "success";

constexpr int kErrRequestFailed = -1001;
constexpr int kErrJsonParse = -5001;
constexpr int kErrDataNone = -5000;
constexpr int kErrRefused = -5002;
constexpr int kErrConfig = -5003;
constexpr int kAnchorType = 1;
constexpr size_t kImeiMax = 511;

constexpr struct {
    unsigned int bit;
    int code;
} kApplyTypes[] = {
    {0x2, 2001}, {0x4, 3001}, {0x8, 4001}, {0x10, 6001}, {0x40, 7001}, {0x80, 9001}, {0x100, 9011},
};

// Logs "<name> error ec:%d/'%s'" for a failed typed reply. The format stays literal per name.
#define LIVE_LOG_TYPED_ERROR(name, code, text)                            \
    do {                                                                  \
        if ((code) != 0) {                                                \
            ONAIR_LOGE(name " error ec:%d/'%s'", (code), (text).c_str()); \
        }                                                                 \
    } while (0)

}  // namespace

LiveRequest* LiveRequest::getInstance() {
    static LiveRequest instance;
    return &instance;
}

LiveRequest::LiveRequest() : recordTasks_(new RecordTask[kMaxRecordTasks]()) {}

LiveRequest::~LiveRequest() { ONAIR_LOGI("~LiveRequest()"); }

// ---- environment and state ----

void LiveRequest::setEnv(int env) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (env_ != -1) {
            ONAIR_LOGW("set env(%d) has done.", env_);
            return;
        }
        env_ = env;
    }
    const std::string base = getBaseUrl();
    if (env >= 1 && env <= 4) {
        ONAIR_LOGI("current ver:%s env:%d/PRD/STG%d('%s')/%s", kVersion, env, env, base.c_str(), kBuildTag);
    } else {
        ONAIR_LOGI("current ver:%s env:%d/PRD/PRD/%s", kVersion, env, kBuildTag);
    }
}

int LiveRequest::getEnv() const {
    std::lock_guard<std::mutex> lock(lock_);
    return env_;
}

std::string LiveRequest::getBaseUrl() const {
    const int env = getEnv();
    if (env == -1) {
        return std::string();
    }
    const bool secure = NS_VelkanliveSdk::LiveRequest::secureFromSettings();
    return std::string(secure ? "https://" : "http://") + NS_VelkanliveSdk::LiveRequest::hostOfEnv(env);
}

std::string LiveRequest::getAppId() const {
    std::lock_guard<std::mutex> lock(lock_);
    return appId_;
}

std::string LiveRequest::getImei() const {
    std::lock_guard<std::mutex> lock(lock_);
    return imei_;
}

std::string LiveRequest::getLiveId() const {
    std::lock_guard<std::mutex> lock(lock_);
    return liveId_;
}

int LiveRequest::getUserType() const {
    std::lock_guard<std::mutex> lock(lock_);
    return userType_;
}

RoomInfo LiveRequest::getRoom() const {
    std::lock_guard<std::mutex> lock(lock_);
    return room_;
}

EngineConfig LiveRequest::getRoomConfig() const {
    std::lock_guard<std::mutex> lock(lock_);
    return roomConfig_;
}

TokenInfo LiveRequest::getToken() const {
    std::lock_guard<std::mutex> lock(lock_);
    return token_;
}

std::vector<std::string> LiveRequest::getHeaderLines() const {
    std::lock_guard<std::mutex> lock(lock_);
    return headerLines_;
}

void LiveRequest::setRoomMergeType(int pf) {
    std::lock_guard<std::mutex> lock(lock_);
    room_.pf = pf;
}

void LiveRequest::setRoomMasterId(const std::string& masterId) {
    std::lock_guard<std::mutex> lock(lock_);
    room_.masterId = masterId;
}

void LiveRequest::reset() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        userType_ = 0;
        appId_.clear();
        imei_.clear();
        liveId_.clear();
        token_ = TokenInfo();
        largeLive_ = 0;
        room_.clear();
        roomConfig_ = EngineConfig();
        headerLines_.clear();
    }
    std::lock_guard<std::mutex> lock(recordLock_);
    std::memset(static_cast<void*>(recordTasks_.get()), 0, sizeof(RecordTask) * kMaxRecordTasks);
    recordCount_ = 0;
}

void LiveRequest::rebuildHeaders() {
    std::vector<std::string> lines;
    std::string masked;
    {
        std::lock_guard<std::mutex> lock(lock_);
        lines.push_back(kHeaderAppId + appId_);
        lines.push_back(kHeaderLiveId + liveId_);
        lines.push_back(kHeaderToken + token_.sdkToken);
        lines.push_back(kHeaderImei + imei_);
        lines.push_back(kHeaderVersion + std::string(kVersion));
        lines.push_back(kHeaderDevice + vklive::StringFormat("%d", kDevice));
        headerLines_ = lines;
        masked = kHeaderToken + vklive::MaskSecret(token_.sdkToken);
    }
    for (const std::string& line : lines) {
        const bool isToken = line.compare(0, sizeof(kHeaderToken) - 1, kHeaderToken) == 0;
        ONAIR_LOGV("Header: %s", isToken ? masked.c_str() : line.c_str());
    }
}

// ---- transport and envelope ----

bool LiveRequest::httpApi(const char* path, const std::string& body, bool json, ReplyFn reply) {
    const std::string url = getBaseUrl() + path;
    const std::vector<std::string> headers = getHeaderLines();
    VKL::Http::requestAsync(
        [url, body, json, headers](VKLIVE_COMMON::CHttpClient* client) {
            ONAIR_LOGV("httpApi hc:%p request url:'%s?%s'", static_cast<void*>(client), url.c_str(), body.c_str());
            client->setUrl(url);
            for (const std::string& line : headers) {
                client->addHeader(line);
            }
            if (json) {
                client->addHeader(kContentTypeJson);
            }
            if (!body.empty()) {
                client->setBody(body);
            }
        },
        [body, reply = std::move(reply)](VKL::Http* request, int ec, const std::string& error) {
            if (ec == 0) {
                ONAIR_LOGI("httpApi h:%p args:'%s' ec:%d(%s)", static_cast<void*>(request), body.c_str(), ec,
                           error.c_str());
            } else {
                ONAIR_LOGE("httpApi h:%p args:'%s' ec:%d(%s)", static_cast<void*>(request), body.c_str(), ec,
                           error.c_str());
            }
            if (ec != 0) {
                ONAIR_LOGE("httpJsonAsyn request(%s) failded ec:%d(%s)", body.c_str(), ec, error.c_str());
                if (reply) reply(nullptr, kErrRequestFailed, kRequestFailed);
                return;
            }
            const std::string response =
                request != nullptr && request->client() != nullptr ? request->client()->response() : std::string();
            ONAIR_LOGV("httpJsonAsyn body:'%s'", response.c_str());
            json_error_t jerr{};
            JsonPtr root = VKLIVE_COMMON::JsonLoad(response, &jerr);
            if (!root) {
                ONAIR_LOGE("httpJsonAsyn json parse error. line:%d info:'%s'/'%s'", jerr.line, jerr.source, jerr.text);
                if (reply) reply(nullptr, kErrJsonParse, kJsonParseError);
                return;
            }
            const int code = vklive::StringToInt(JsonGetString(root.get(), "code", "-1"), 10);
            if (code != 0) {
                ONAIR_LOGE("httpJsonAsyn rsp code:%d/%d", code, (code == 20003 || code == 20004) ? kErrRefused : code);
                if (reply) reply(nullptr, code, kRspCodeError);
                return;
            }
            const json_t* data = json_object_get(root.get(), "data");
            if (!json_is_object(data) && !json_is_array(data)) {
                ONAIR_LOGE("httpJsonAsyn data is none body:'%s'", response.c_str());
                if (reply) reply(data, kErrDataNone, kRspDataNone);
                return;
            }
            if (reply) reply(data, 0, std::string());
        });
    return true;
}

// ---- initialisation ----

void LiveRequest::init(const EngineInitParam& param, ResultCallback cb) {
    if (param.token.empty()) {
        ONAIR_LOGE("init token is empty");
        if (cb) cb(-1, kFaild);
        return;
    }
    TokenInfo parsed = getToken();
    if (!parsed.parse(param.token)) {
        ONAIR_LOGE("init token parse failed.");
        if (cb) cb(-1, kFaild);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(lock_);
        token_ = parsed;
        appId_ = param.appId;
        imei_ = win::GetComputerName(kImeiMax);
    }
    rebuildHeaders();
    getRtcTokenConfig(param.userId, std::move(cb));
}

bool LiveRequest::getRtcTokenConfig(const std::string& userId, ResultCallback cb) {
    const std::string args = FormBody().Add("appId", getAppId()).Add("liveId", "").Add("userId", userId).str();
    ONAIR_LOGI("getRtcTokenConfig args:'%s'", args.c_str());
    return httpApi(kPathRtcToken, args, false,
                   [this, cb = std::move(cb)](const json_t* data, int code, const std::string& text) {
                       LIVE_LOG_TYPED_ERROR("getRtcTokenConfig", code, text);
                       if (code != 0) {
                           if (cb) cb(-1, kFail);
                           return;
                       }
                       const std::string tokenStr = JsonGetString(data, "tokenStr");
                       {
                           std::lock_guard<std::mutex> lock(lock_);
                           token_.parseTokenStr(tokenStr);
                       }
                       if (cb) cb(0, kSuc);
                   });
}

// ---- room entry ----

bool LiveRequest::enterRoom(const EngineEnterParam& param, EnterCallback cb) {
    std::string args;
    {
        std::lock_guard<std::mutex> lock(lock_);
        args = FormBody()
                   .Add("liveId", param.liveId)
                   .Add("userId", param.userId)
                   .Add("type", param.type)
                   .Add("apply", static_cast<long long>(param.apply))
                   .Add("flag", param.flag)
                   .Add("needRecord", param.needRecord)
                   .Add("phone", param.phone)
                   .Add("companyId", param.companyId)
                   .Add("companyName", param.companyName)
                   .Add("liveSubject", param.liveSubject)
                   .Add("largeLive", largeLive_)
                   .str();
        userType_ = 0;
        liveId_.clear();
        largeLive_ = 0;
        room_.clear();
        roomConfig_ = EngineConfig();
    }
    ONAIR_LOGI("HTTP::enterRoom args:'%s'", args.c_str());
    const int type = param.type;
    const std::string liveId = param.liveId;
    const std::string userId = param.userId;
    return httpApi(type == kAnchorType ? kPathEnterAnchor : kPathEnter, args, false,
                   [this, type, liveId, userId, cb = std::move(cb)](const json_t* data, int code, const std::string&) {
                       HttpEnterRoomResult result;
                       if (code != 0) {
                           if (cb) cb(code, result);
                           return;
                       }
                       result.room.parse(data);
                       const std::string host = result.room.msu;
                       const std::string dns = resolveDNS(host);
                       std::string msu = dns;
                       if (dns.empty()) {
                           const std::string system = NS_VelkanliveSdk::LiveRequest::getInstance()->getHostByName(host);
                           ONAIR_LOGI("'%s'='%s'", system.c_str(), dns.c_str());
                           ONAIR_LOGI("m_tRoom.msu:%s;%s", host.c_str(), system.c_str());
                           msu = system.empty() ? host : system;
                       }
                       {
                           std::lock_guard<std::mutex> lock(lock_);
                           room_ = result.room;
                           room_.msu = msu;
                       }
                       if (!result.config.parseConfig(data)) {
                           ONAIR_LOGE("enterRoom config parse failed.");
                           if (cb) cb(kErrConfig, result);
                           return;
                       }
                       const int encrypt = JsonGetInt(data, "encrypt", 0);
                       parsePush(result.push, data, encrypt);
                       parsePull(result.pull, data);
                       std::string masterId;
                       {
                           std::lock_guard<std::mutex> lock(lock_);
                           roomConfig_ = result.config;
                           liveId_ = liveId;
                           masterId = room_.masterId;
                       }
                       rebuildHeaders();
                       {
                           std::lock_guard<std::mutex> lock(lock_);
                           userType_ = type;
                       }
                       ONAIR_LOGI("enterRoom rId:%s uId:%s anchorId:[%s] uType:%d push:%d pull:%d", liveId.c_str(),
                                  userId.c_str(), masterId.c_str(), type, static_cast<int>(result.push.size()),
                                  static_cast<int>(result.pull.size()));
                       if (cb) cb(0, result);
                   });
}

// ---- simple room requests ----

bool LiveRequest::leaveRoom(ResultCallback cb) {
    std::string args;
    int type = 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        type = userType_;
        args = FormBody().Add("liveId", liveId_).Add("type", userType_).Add("txid", room_.txid).str();
    }
    ONAIR_LOGI("leaveRoom args:'%s'", args.c_str());
    return httpApi(type == kAnchorType ? kPathLeaveAnchor : kPathLeave, args, false,
                   [cb = std::move(cb)](const json_t*, int code, const std::string& text) {
                       LIVE_LOG_TYPED_ERROR("leaveRoom", code, text);
                       if (cb) cb(code, code == 0 ? std::string(kSuccess) : text);
                   });
}

bool LiveRequest::changeAnchor(const std::string& userId, ResultCallback cb) {
    const std::string args = FormBody().Add("liveId", getLiveId()).Add("userId", userId).str();
    ONAIR_LOGI("changeAnchor args:'%s'", args.c_str());
    return httpApi(kPathChangeAnchor, args, false,
                   [cb = std::move(cb)](const json_t*, int code, const std::string& text) {
                       LIVE_LOG_TYPED_ERROR("changeAnchor", code, text);
                       if (cb) cb(code, code == 0 ? std::string(kSuccess) : text);
                   });
}

bool LiveRequest::getRoomStatus(StatusCallback cb) {
    const std::string args = FormBody().Add("liveId", getLiveId()).str();
    return httpApi(kPathRoomStatus, args, false,
                   [cb = std::move(cb)](const json_t* data, int code, const std::string& text) {
                       LIVE_LOG_TYPED_ERROR("getRoomStatus", code, text);
                       RoomStatus status;
                       if (code != 0) {
                           if (cb) cb(code, text, status);
                           return;
                       }
                       status.room.parse(data);
                       parsePull(status.pull, data);
                       if (cb) cb(0, kSuccess, status);
                   });
}

// ---- streams ----

bool LiveRequest::applyPushStream(unsigned int typeBits, ApplyCallback cb) {
    FormBody form;
    form.Add("liveId", getLiveId());
    for (const auto& type : kApplyTypes) {
        if ((typeBits & type.bit) != 0) {
            form.Add("streamType", type.code);
        }
    }
    const std::string args = form.str();
    ONAIR_LOGI("LiveRequest::applyPushStream t:%016llX strPost='%s'", static_cast<unsigned long long>(typeBits),
               args.c_str());
    return httpApi(kPathApplyPushStream, args, false,
                   [cb = std::move(cb)](const json_t* data, int code, const std::string& text) {
                       LIVE_LOG_TYPED_ERROR("applyPushStream", code, text);
                       Streams push;
                       Streams pull;
                       if (code != 0) {
                           if (cb) cb(code, text, push, pull);
                           return;
                       }
                       const int encrypt = JsonGetInt(data, "encrypt", 0);
                       parsePush(push, data, encrypt);
                       parsePull(pull, data);
                       ONAIR_LOGI("applyPushStream info push:%u pull:%u ec:%d(%s)", static_cast<unsigned>(push.size()),
                                  static_cast<unsigned>(pull.size()), code, text.c_str());
                       if (cb) cb(0, kSuccess, push, pull);
                   });
}

bool LiveRequest::StartPush2(int action, const std::vector<PushStreamArg>& streams, ResultCallback cb) {
    JsonPtr root(json_object());
    VKLIVE_COMMON::JsonSetString(root.get(), "liveId", getLiveId());
    VKLIVE_COMMON::JsonSetInt(root.get(), "action", action);
    json_t* list = json_array();
    for (const PushStreamArg& s : streams) {
        json_t* o = json_object();
        VKLIVE_COMMON::JsonSetString(o, "streamName", s.streamName);
        VKLIVE_COMMON::JsonSetInt(o, "streamType", s.streamType);
        VKLIVE_COMMON::JsonSetInt(o, "videoWidth", s.videoWidth);
        VKLIVE_COMMON::JsonSetInt(o, "videoHeight", s.videoHeight);
        VKLIVE_COMMON::JsonSetInt(o, "audio", s.audio);
        VKLIVE_COMMON::JsonSetInt(o, "mp", s.mp);
        VKLIVE_COMMON::JsonSetInt(o, "desktopMute", (s.streamType == 3001 || s.streamType == 4001) ? 1 : 0);
        VKLIVE_COMMON::JsonSetString(o, "msid", s.msid);
        VKLIVE_COMMON::JsonSetInt(o, "tag", s.tag);
        VKLIVE_COMMON::JsonSetInt(o, "rate", s.rate);
        VKLIVE_COMMON::JsonSetInt(o, "vfps", s.vfps);
        VKLIVE_COMMON::JsonSetInt(o, "afps", s.afps);
        json_array_append_new(list, o);
    }
    json_object_set_new(root.get(), "streams", list);
    const std::string args = VKLIVE_COMMON::JsonDumpCompact(root.get());
    ONAIR_LOGI("LiveRequest::StartPush2 args:'%s'", args.c_str());
    return httpApi(kPathStartPush2, args, true, [cb = std::move(cb)](const json_t*, int code, const std::string& text) {
        LIVE_LOG_TYPED_ERROR("StartPush", code, text);
        if (cb) cb(code, code == 0 ? std::string(kSuccess) : text);
    });
}

bool LiveRequest::StopPush2(const std::vector<PushStreamArg>& streams, ResultCallback cb) {
    JsonPtr root(json_object());
    VKLIVE_COMMON::JsonSetString(root.get(), "liveId", getLiveId());
    json_t* list = json_array();
    for (const PushStreamArg& s : streams) {
        json_t* o = json_object();
        VKLIVE_COMMON::JsonSetString(o, "streamName", s.streamName);
        VKLIVE_COMMON::JsonSetInt(o, "action", s.action);
        VKLIVE_COMMON::JsonSetInt(o, "tag", s.tag);
        json_array_append_new(list, o);
    }
    json_object_set_new(root.get(), "streams", list);
    const std::string args = VKLIVE_COMMON::JsonDumpCompact(root.get());
    ONAIR_LOGI("StopPush2 arg: '%s'", args.c_str());
    return httpApi(kPathPausePush2, args, true, [cb = std::move(cb)](const json_t*, int code, const std::string& text) {
        LIVE_LOG_TYPED_ERROR("StopPush2", code, text);
        if (cb) cb(code, code == 0 ? std::string(kSuccess) : text);
    });
}

// ---- recording ----

bool LiveRequest::StartRecord(const std::string& liveId, const std::vector<std::string>& streamNames,
                              ResultCallback cb) {
    return record(true, liveId, streamNames, std::move(cb));
}

bool LiveRequest::EndRecord(const std::string& liveId, const std::vector<std::string>& streamNames, ResultCallback cb) {
    return record(false, liveId, streamNames, std::move(cb));
}

bool LiveRequest::record(bool start, const std::string& liveId, const std::vector<std::string>& streamNames,
                         ResultCallback cb) {
    FormBody form;
    form.Add("liveId", liveId);
    for (const std::string& name : streamNames) {
        form.Add("streamNames", name);
    }
    const std::string args = form.str();
    if (start) {
        ONAIR_LOGI("StartRecord strPost:%s", args.c_str());
    }
    return httpApi(start ? kPathRecordStart : kPathRecordEnd, args, false,
                   [this, start, cb = std::move(cb)](const json_t* data, int code, const std::string& text) {
                       if (start) {
                           LIVE_LOG_TYPED_ERROR("StartRecord", code, text);
                       } else {
                           LIVE_LOG_TYPED_ERROR("EndRecord", code, text);
                       }
                       if (code != 0) {
                           if (cb) cb(code, text);
                           return;
                       }
                       applyRecordReply(data);
                       if (cb) cb(0, kSuccess);
                   });
}

void LiveRequest::applyRecordReply(const json_t* data) {
    if (!json_is_array(data)) {
        return;
    }
    const size_t n = json_array_size(data);
    std::lock_guard<std::mutex> lock(recordLock_);
    std::memset(static_cast<void*>(recordTasks_.get()), 0, sizeof(RecordTask) * kMaxRecordTasks);
    // The table holds kMaxRecordTasks entries: the count never leads a reader past it.
    recordCount_ = n > static_cast<size_t>(kMaxRecordTasks) ? kMaxRecordTasks : static_cast<int>(n);
    for (int i = 0; i < recordCount_; ++i) {
        const json_t* item = json_array_get(data, static_cast<size_t>(i));
        RecordTask& task = recordTasks_[i];
        NS_VelkanliveSdk::CopyCut(task.appName, JsonGetString(item, "appName"));
        NS_VelkanliveSdk::CopyCut(task.domainName, JsonGetString(item, "domainName"));
        NS_VelkanliveSdk::CopyCut(task.startTime, JsonGetString(item, "startTime"));
        NS_VelkanliveSdk::CopyCut(task.streamName, JsonGetString(item, "streamName"));
        NS_VelkanliveSdk::CopyCut(task.taskId, JsonGetString(item, "taskId"));
    }
}

int LiveRequest::getRecordInfos(void* dest) {
    std::lock_guard<std::mutex> lock(recordLock_);
    if (dest != nullptr) {
        std::memcpy(dest, recordTasks_.get(), sizeof(RecordTask) * kMaxRecordTasks);
    }
    return recordCount_;
}

// ---- merge configuration ----

bool LiveRequest::getMergeConfig(MergeConfig& config) {
    int type = 0;
    TokenInfo token;
    {
        std::lock_guard<std::mutex> lock(lock_);
        type = room_.pf;
        token = token_;
    }
    ONAIR_LOGI("m_tRoom->mergeType:%d", type);
    if (type == 1) {
        config = MergeConfig{token.trtcAppId, token.trtcToken, token.tlvbAppId, token.tlvbBizId};
    } else if (type == 2) {
        config = MergeConfig{token.zegoAppId, token.zegoKey, std::string(), std::string()};
    } else {
        ONAIR_LOGE("get merge config type:%d", type);
        return false;
    }
    ONAIR_LOGI("get merge config type:%d info:[%s]", type, config.describe().c_str());
    return true;
}

// ---- HTTP DNS ----

std::string LiveRequest::resolveDNS(const std::string& host) {
    ONAIR_LOGD("domain:'%s'", host.c_str());
    const std::string url = NS_VelkanliveSdk::LiveRequest::httpDnsUrl();
    const std::string body = FormBody().Add("dn", host).str();
    std::string result;
    VKL::Http::requestSync(
        [&url, &body](VKLIVE_COMMON::CHttpClient* client) {
            client->setUrl(url);
            client->setBody(body);
            client->setTimeout(kDnsTimeoutMs);
        },
        [&result](VKL::Http* request, int ec, const std::string& error) {
            const std::string reply =
                request != nullptr && request->client() != nullptr ? request->client()->response() : std::string();
            if (ec != 0) {
                ONAIR_LOGE("body:'%s' e:%d/'%s'", reply.c_str(), ec, error.c_str());
                return;
            }
            ONAIR_LOGI("body:'%s' e:%d/'%s'", reply.c_str(), ec, error.c_str());
            result = NS_VelkanliveSdk::LiveRequest::parseDnsAnswer(reply);
        });
    ONAIR_LOGV("DNS:'%s'", result.c_str());
    return result;
}

}  // namespace VKLIVE_INTER
