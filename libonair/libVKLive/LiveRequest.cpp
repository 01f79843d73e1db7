// The room engine's business client of the live back end, over the live back-end layer (liveapi) it shares with the
// SDK facade's client: environment, header lines, room entry with media-host resolution, the other room and stream
// requests and their replies, record tasks and merge configurations.
#include "libVKLive/LiveRequest.h"

#include <cstddef>

#include "base/SecretMask.h"
#include "common/JsonUtil.h"
#include "liveapi/LiveBodies.h"
#include "liveapi/LiveEnvelope.h"
#include "liveapi/LiveSettings.h"
#include "liveapi/LiveTransport.h"
#include "util/OnairLog.h"
#include "win/ComputerName.h"

namespace VKLIVE_INTER {

using liveapi::LiveBodies;
using liveapi::LiveHeaders;
using liveapi::LiveTransport;
using VKLIVE_COMMON::JsonGetInt;
using VKLIVE_COMMON::JsonGetString;

namespace {

// Where the room engine's bodies differ from the SDK facade's: the entry sends "userId" second and the record's
// "apply"; the push start names every stream's msid (the vendor's stream information the other parties play by) and
// sends "desktopMute" on every stream.
constexpr LiveBodies::Style kBodyStyle{
    .enterUserIdSecond = true,
    .enterSendsApply = true,
    .pushSendsMsid = true,
    .pushDesktopMuteOnEveryStream = true,
};

// Text given to init's completion when the init token is refused locally, before any request goes
// out. A failed token request reports kFail instead, so the two texts tell the cases apart
// although both come with code -1.
constexpr char kFaild[] = "faild";
constexpr char kFail[] = "fail";
// Success text of the token request only; the other requests answer kSuccess. Completions receive
// these texts as they stand, so changing one changes what callers see.
constexpr char kSuc[] = "suc";
constexpr char kSuccess[] = "success";

// Reported by enterRoom when the back end accepted the entry but its reply has no usable "config"
// object.
constexpr int kErrConfig = -5003;
// Compared with the role in enterRoom and leaveRoom to choose the anchor form of the body; the
// same 1 is the default type of EnterRoomRequest.
constexpr int kAnchorType = 1;
// Length limit handed to GetComputerName in init; the imei_ sent in the headers is therefore the
// computer's name.
constexpr size_t kImeiMax = 511;

// Logs "<name> error ec:%d/'%s'" for a failed typed reply. The format stays literal per name.
#define LIVE_LOG_TYPED_ERROR(name, code, text)                            \
    do {                                                                  \
        if ((code) != 0) {                                                \
            ONAIR_LOGE(name " error ec:%d/'%s'", (code), (text).c_str()); \
        }                                                                 \
    } while (0)

}  // namespace

// The function-local static is built once, on first use, even when several threads arrive
// together. Callers must not delete the pointer. Reply lambdas capture this, which relies on the
// instance living until the process tears down its statics.
LiveRequest* LiveRequest::getInstance() {
    static LiveRequest instance;
    return &instance;
}

LiveRequest::LiveRequest() = default;

LiveRequest::~LiveRequest() { ONAIR_LOGI("~LiveRequest()"); }

// ---- environment and state ----

void LiveRequest::setEnv(int env) {
    {
        // The scope ends before the logging below: getBaseUrl() takes lock_ again through
        // getEnv(), and std::mutex is not recursive, so holding it on would deadlock.
        std::lock_guard<std::mutex> lock(lock_);
        // The first environment wins: -1 means not chosen yet, and once another value is stored
        // later calls only log a warning. After setEnv(2), setEnv(3) leaves env_ at 2. reset()
        // does not reopen the choice.
        if (env_ != -1) {
            ONAIR_LOGW("set env(%d) has done.", env_);
            return;
        }
        env_ = env;
    }
    const std::string base = getBaseUrl();
    // Only 1 to 4 are logged as staging, with their base address: env 2 gives "env:2/PRD/STG2",
    // while env 0 gives "env:0/PRD/PRD".
    if (env >= 1 && env <= 4) {
        ONAIR_LOGI("current ver:%s env:%d/PRD/STG%d('%s')/%s", LiveHeaders::kVersion, env, env, base.c_str(),
                   liveapi::LiveSettings::kBuildTag);
    } else {
        ONAIR_LOGI("current ver:%s env:%d/PRD/PRD/%s", LiveHeaders::kVersion, env, liveapi::LiveSettings::kBuildTag);
    }
}

int LiveRequest::getEnv() const {
    std::lock_guard<std::mutex> lock(lock_);
    return env_;
}

// Works on a copy of env_ and answers an empty text until setEnv has run, so the environment has
// to be chosen before the first request.
std::string LiveRequest::getBaseUrl() const {
    const int env = getEnv();
    if (env == -1) {
        return std::string();
    }
    // Secure() is asked anew on each call, so the address is not cached here.
    return liveapi::LiveSettings::BaseUrl(env, liveapi::LiveSettings::Secure());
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

// Returned by value, like the other getters, so the caller holds a snapshot that a later room
// entry does not change under it.
EngineConfig LiveRequest::getRoomConfig() const {
    std::lock_guard<std::mutex> lock(lock_);
    return roomConfig_;
}

EngineConfig LiveRequest::getGlobalConfig() const {
    std::lock_guard<std::mutex> lock(lock_);
    return globalConfig_;
}

void LiveRequest::setGlobalConfig(const EngineConfig& config) {
    std::lock_guard<std::mutex> lock(lock_);
    globalConfig_ = config;
}

TokenInfo LiveRequest::getToken() const {
    std::lock_guard<std::mutex> lock(lock_);
    return token_;
}

// Puts the token's bizNo straight before the user id: bizNo "12" and user "u7" give "12u7". With
// no token parsed the user id comes back with whatever bizNo a fresh TokenInfo holds.
std::string LiveRequest::mediaUserId(const std::string& userId) const {
    std::lock_guard<std::mutex> lock(lock_);
    return token_.bizNo + userId;
}

std::vector<std::string> LiveRequest::getHeaderLines() const {
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<std::string> lines;
    for (const auto& line : headerLines_) {
        // The two halves are joined with nothing between them, so any separator must already be
        // part of one half.
        lines.push_back(line.first + line.second);
    }
    return lines;
}

// Sets the value getMergeConfig chooses by. It lasts until the next enterRoom or reset(), which
// clear the room record.
void LiveRequest::setRoomMergeType(int pf) {
    std::lock_guard<std::mutex> lock(lock_);
    room_.pf = pf;
}

// Changes only the local record; changeAnchor does not call it, so the new master has to be stored
// separately.
void LiveRequest::setRoomMasterId(const std::string& masterId) {
    std::lock_guard<std::mutex> lock(lock_);
    room_.masterId = masterId;
}

// Returns the client to its state before init, except that env_ stays. The header lines go too, so
// requests carry none of them until init or a room entry rebuilds them.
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
        globalConfig_ = EngineConfig();
        headerLines_.clear();
    }
    // Done outside lock_, which guards the plain fields; the task list is used without lock_
    // throughout this file.
    recordTasks_.Clear();
}

// Must be called after a change to appId_, liveId_, token_ or imei_ that requests should carry,
// since httpApi sends the stored lines and not the fields. The caller must not hold lock_, which
// is taken here.
void LiveRequest::rebuildHeaders() {
    LiveHeaders::List lines;
    {
        std::lock_guard<std::mutex> lock(lock_);
        LiveHeaders::AddEngine(lines, LiveHeaders::Identity{appId_, liveId_, token_.sdkToken, imei_, std::string()});
        // A copy is stored so that the logging below can walk the local list without holding
        // lock_.
        headerLines_ = lines;
    }
    for (const auto& line : lines) {
        ONAIR_LOGV("Header: %s", LiveHeaders::LogLine(line).c_str());
    }
}

// ---- transport and envelope ----

bool LiveRequest::httpApi(const liveapi::LiveBody& body, ReplyFn reply) {
    const std::string base = getBaseUrl();
    LiveHeaders::List headers;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Copied now, so a rebuildHeaders or reset() while the request is under way does not alter
        // its lines.
        headers = headerLines_;
    }
    ONAIR_LOGV("httpApi request url:'%s%s?%s'", base.c_str(), body.path(), base::MaskSecrets(body.text()).c_str());
    LiveTransport::Instance().Send(
        base, body,
        [headers = std::move(headers)](LiveHeaders::List& list) {
            // Appended after whatever the transport has already put in the list.
            list.insert(list.end(), headers.begin(), headers.end());
        },
        liveapi::LiveTransport::TransferReplyFn([args = body.text(), reply = std::move(reply)](
                                                    int ec, int curlCode, const std::string& error,
                                                    const std::string& response) {
            if (ec == 0) {
                ONAIR_LOGI("httpApi args:'%s' ec:%d(%s)", args.c_str(), ec, error.c_str());
            } else {
                ONAIR_LOGE("httpApi args:'%s' ec:%d(%s)", args.c_str(), ec, error.c_str());
            }
            // The code passed on is the envelope's, not the transport's ec logged above. An
            // exchange with ec 0 can thus still reach the caller as an error, which the caller
            // logs under its own request name.
            const liveapi::LiveEnvelope::Outcome out = liveapi::LiveEnvelope::Read(ec, curlCode, error, response, args);
            if (reply) reply(out.data, out.code, out.text);
        }));
    return true;
}

// ---- initialisation ----

void LiveRequest::init(const EngineInitParam& param, ResultCallback cb) {
    if (param.token.empty()) {
        ONAIR_LOGE("init token is empty");
        if (cb) cb(-1, kFaild);
        return;
    }
    // Parsing works on a copy, so a failed parse cannot leave token_ half changed. Starting from
    // the current token keeps the values of fields the parse does not touch.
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
    // Has to come before the token request, which copies the header lines as it is sent and would
    // otherwise go out with the previous identity.
    rebuildHeaders();
    getRtcTokenConfig(param.userId, std::move(cb));
}

// Completes the token_ that init stored, using the tokenStr of the reply. Every failure except a
// failed name lookup is reduced to -1 and "fail"; the original code and text appear only in the
// log.
bool LiveRequest::getRtcTokenConfig(const std::string& userId, ResultCallback cb) {
    const liveapi::LiveBody body = LiveBodies::RtcToken(getAppId(), userId);
    ONAIR_LOGI("getRtcTokenConfig args:'%s'", base::MaskSecrets(body.text()).c_str());
    return httpApi(body, [this, cb = std::move(cb)](const json_t* data, int code, const std::string& text) {
        LIVE_LOG_TYPED_ERROR("getRtcTokenConfig", code, text);
        if (code == liveapi::LiveEnvelope::kNameLookup) {
            if (cb) cb(code, text);  // told as it is: no token was asked for
            return;
        }
        if (code != 0) {
            if (cb) cb(-1, kFail);
            return;
        }
        const std::string tokenStr = JsonGetString(data, "tokenStr");
        {
            std::lock_guard<std::mutex> lock(lock_);
            // Parsed into the existing token_, not a fresh one, because init has already filled it
            // from the init token.
            token_.parseTokenStr(tokenStr);
        }
        if (cb) cb(0, kSuc);
    });
}

// ---- room entry ----

bool LiveRequest::enterRoom(const EngineEnterParam& param, EnterCallback cb) {
    liveapi::RoomEntry fields;
    fields.liveId = param.liveId;
    fields.userId = param.userId;
    fields.type = param.type;
    fields.apply = param.apply;
    fields.flag = param.flag;
    fields.needRecord = param.needRecord;
    fields.phone = param.phone;
    fields.companyId = param.companyId;
    fields.companyName = param.companyName;
    fields.liveSubject = param.liveSubject;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Taken into this request and cleared below in the same locked step, so the value serves
        // one entry only.
        fields.largeLive = largeLive_;
        userType_ = 0;
        liveId_.clear();
        largeLive_ = 0;
        room_.clear();
        roomConfig_ = EngineConfig();
    }
    const int type = param.type;
    const liveapi::LiveBody body = LiveBodies::EnterRoom(type == kAnchorType, fields, kBodyStyle);
    ONAIR_LOGI("HTTP::enterRoom args:'%s'", base::MaskSecrets(body.text()).c_str());
    const std::string liveId = param.liveId;
    const std::string userId = param.userId;
    return httpApi(body, [this, type, liveId, userId, cb = std::move(cb)](const json_t* data, int code,
                                                                          const std::string&) {
        HttpEnterRoomResult result;
        if (code != 0) {
            if (cb) cb(code, result);
            return;
        }
        result.room.parse(data);
        const std::string host = result.room.msu;
        // Resolved without lock_ held, so other threads can go on reading the state meanwhile.
        const std::string msu = LiveTransport::Instance().ResolveMediaHost(host, true);
        ONAIR_LOGI("m_tRoom.msu:%s;%s", host.c_str(), msu.c_str());
        {
            std::lock_guard<std::mutex> lock(lock_);
            room_ = result.room;
            // Only the stored room gets the resolved host. If the reply names H and it resolves to
            // R, getRoom().msu is R while the result given to cb still says H.
            room_.msu = msu;
        }
        // On this path room_ is already filled, but liveId_ stays empty and userType_ 0, so
        // getLiveId() and getUserType() still show no entered room. The result carries the room
        // and no streams.
        if (!result.config.parseConfig(data)) {
            ONAIR_LOGE("enterRoom config parse failed.");
            if (cb) cb(kErrConfig, result);
            return;
        }
        // The room configuration is taken over before the push streams are built: they read it.
        {
            std::lock_guard<std::mutex> lock(lock_);
            roomConfig_ = result.config;
        }
        // A reply without "encrypt" counts as 0.
        const int encrypt = JsonGetInt(data, "encrypt", 0);
        parsePush(result.push, data, encrypt);
        parsePull(result.pull, data);
        std::string masterId;
        {
            std::lock_guard<std::mutex> lock(lock_);
            // Set only once the whole reply is accepted; leaveRoom, getRoomStatus and the push
            // requests take their room from here.
            liveId_ = liveId;
            masterId = room_.masterId;
        }
        // Runs after liveId_ is stored, because the header lines include it, and outside the lock,
        // because it takes lock_ itself.
        rebuildHeaders();
        {
            std::lock_guard<std::mutex> lock(lock_);
            // Stored last: a non-zero getUserType() means the room state and headers of this entry
            // are already in place.
            userType_ = type;
        }
        ONAIR_LOGI("enterRoom rId:%s uId:%s anchorId:[%s] uType:%d push:%d pull:%d", liveId.c_str(), userId.c_str(),
                   masterId.c_str(), type, static_cast<int>(result.push.size()), static_cast<int>(result.pull.size()));
        if (cb) cb(0, result);
    });
}

// ---- simple room requests ----

bool LiveRequest::leaveRoom(ResultCallback cb) {
    std::string liveId;
    int type = 0;
    int txid = 0;
    {
        // Read under one lock so that the three values belong to the same entry.
        std::lock_guard<std::mutex> lock(lock_);
        liveId = liveId_;
        type = userType_;
        txid = room_.txid;
    }
    const liveapi::LiveBody body = LiveBodies::LeaveRoom(type == kAnchorType, liveId, type, txid);
    ONAIR_LOGI("leaveRoom args:'%s'", base::MaskSecrets(body.text()).c_str());
    return httpApi(body, [cb = std::move(cb)](const json_t*, int code, const std::string& text) {
        LIVE_LOG_TYPED_ERROR("leaveRoom", code, text);
        // On success the back end's own text is replaced by the fixed "success"; on failure it is
        // passed on unchanged.
        if (cb) cb(code, code == 0 ? std::string(kSuccess) : text);
    });
}

bool LiveRequest::changeAnchor(const std::string& userId, ResultCallback cb) {
    const liveapi::LiveBody body = LiveBodies::ChangeAnchor(getLiveId(), userId);
    ONAIR_LOGI("changeAnchor args:'%s'", base::MaskSecrets(body.text()).c_str());
    return httpApi(body, [cb = std::move(cb)](const json_t*, int code, const std::string& text) {
        LIVE_LOG_TYPED_ERROR("changeAnchor", code, text);
        if (cb) cb(code, code == 0 ? std::string(kSuccess) : text);
    });
}

// Parses the reply into a status of its own and leaves room_ alone, so getRoom() keeps the record
// from the entry. On failure cb gets an empty status.
bool LiveRequest::getRoomStatus(StatusCallback cb) {
    return httpApi(LiveBodies::RoomStatus(getLiveId()),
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
    const liveapi::LiveBody body = LiveBodies::ApplyPushStream(getLiveId(), typeBits);
    ONAIR_LOGI("LiveRequest::applyPushStream t:%016llX strPost='%s'", static_cast<unsigned long long>(typeBits),
               body.text().c_str());
    return httpApi(body, [cb = std::move(cb)](const json_t* data, int code, const std::string& text) {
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

// Reports the push start in the room engine's body form, kBodyStyle, so every stream carries its
// msid and desktopMute. The caller fills these in the stream records.
bool LiveRequest::StartPush2(int action, const std::vector<PushStreamArg>& streams, ResultCallback cb) {
    const liveapi::LiveBody body = LiveBodies::StartPush(getLiveId(), action, streams, kBodyStyle);
    ONAIR_LOGI("LiveRequest::StartPush2 args:'%s'", base::MaskSecrets(body.text()).c_str());
    return httpApi(body, [cb = std::move(cb)](const json_t*, int code, const std::string& text) {
        LIVE_LOG_TYPED_ERROR("StartPush", code, text);
        if (cb) cb(code, code == 0 ? std::string(kSuccess) : text);
    });
}

bool LiveRequest::StopPush2(const std::vector<PushStreamArg>& streams, ResultCallback cb) {
    // The report sent is the pause body, which takes no style and so does not vary between the two
    // clients.
    const liveapi::LiveBody body = LiveBodies::PausePush(getLiveId(), streams);
    ONAIR_LOGI("StopPush2 arg: '%s'", base::MaskSecrets(body.text()).c_str());
    return httpApi(body, [cb = std::move(cb)](const json_t*, int code, const std::string& text) {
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

// Shared body of StartRecord and EndRecord; start picks the request form and the name in the log.
// The room is the caller's liveId, not the stored liveId_, so no entry is needed to fill it.
bool LiveRequest::record(bool start, const std::string& liveId, const std::vector<std::string>& streamNames,
                         ResultCallback cb) {
    const liveapi::LiveBody body = LiveBodies::Record(start, liveId, streamNames);
    if (start) {
        ONAIR_LOGI("StartRecord strPost:%s", base::MaskSecrets(body.text()).c_str());
    }
    return httpApi(body, [this, start, cb = std::move(cb)](const json_t* data, int code, const std::string& text) {
        if (start) {
            LIVE_LOG_TYPED_ERROR("StartRecord", code, text);
        } else {
            LIVE_LOG_TYPED_ERROR("EndRecord", code, text);
        }
        if (code != 0) {
            if (cb) cb(code, text);
            return;
        }
        // Both start and end replies refill the list, so getRecordInfos shows the tasks of the
        // latest successful one. A failed request returns above and leaves the earlier tasks.
        recordTasks_.Fill(data);
        if (cb) cb(0, kSuccess);
    });
}

// dest must point to RecordTask storage, since the cast is unchecked. The answer comes from the
// local list; nothing is requested.
int LiveRequest::getRecordInfos(void* dest) { return recordTasks_.Copy(static_cast<RecordTask*>(dest)); }

// ---- merge configuration ----

bool LiveRequest::getMergeConfig(MergeConfig& config) {
    int type = 0;
    TokenInfo token;
    {
        // pf and token are copied together, so a concurrent reset() cannot pair an old type with a
        // cleared token.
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
    const std::string result = LiveTransport::Instance().ResolveDns(host);
    ONAIR_LOGV("DNS:'%s'", result.c_str());
    return result;
}

}  // namespace VKLIVE_INTER
