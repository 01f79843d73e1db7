// The live back-end client's core: environments, the init token, header sets, the transport, HTTP DNS and the system
// resolver and CDN addresses (each over the live back-end layer), and the guarded text members.
#include "libVkLiveSdk/LiveRequest.h"

#include <cstdio>
#include <cstring>

#include "libVkLiveSdk/LiveRequestLog.h"
#include "libim/IMTypes.h"
#include "liveapi/LiveSettings.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"
#include "win/ComputerName.h"

namespace NS_VelkanliveSdk {

using liveapi::LiveHeaders;
using liveapi::LiveSettings;
using liveapi::LiveTransport;

namespace {

// One process-wide object keeps the environment, the credentials and the room record, and turns
// them into header sets and requests. Callers normally run setEnv and parseToken first, because
// the base URL and the token stay empty until then. A request goes from send through sendTo to the
// shared LiveTransport, which asks back for the headers, and these are filled from a snapshot of
// the members. The text members share textLock_, which is not recursive, so methods that take it
// must not be called while it is held.
constexpr size_t kImeiMax = 511;
constexpr char kNoBizNo[] = "the token carries no business number (bizNo)";

}  // namespace

// Where this client's bodies differ from the room engine's: the entry sends "userId" last and no "apply"; the push
// start names no msid (the core-library road has none) and marks only the screen and window streams "desktopMute".
const liveapi::LiveBodies::Style LiveRequest::kBodyStyle{
    .enterUserIdSecond = false,
    .enterSendsApply = false,
    .pushSendsMsid = false,
    .pushDesktopMuteOnEveryStream = false,
};

// The object is made on the first call, which the language guards against concurrent callers, and
// lives until the process ends. The pointer is not the caller's to delete.
LiveRequest* LiveRequest::getInstance() {
    static LiveRequest instance;
    return &instance;
}

LiveRequest::LiveRequest() = default;

LiveRequest::~LiveRequest() { ONAIR_LOGI("~LiveRequest()"); }

// ---- environment and credentials ----

void LiveRequest::setEnv(int env, bool secure) {
    // Built before the lock is taken, so the lock covers just the two assignments that must change
    // together.
    const std::string base = LiveSettings::BaseUrl(env, secure);
    {
        std::lock_guard<std::mutex> lock(textLock_);
        env_ = env;
        baseUrl_ = base;
    }
    // Affects the log text only: environment 3 is written as "STG3", and every value outside 1 to
    // 5 takes the other line.
    if (env >= 1 && env <= 5) {
        ONAIR_LOGI("current env:%d/STG%d('%s')/%s", env, env, base.c_str(), LiveSettings::kBuildTag);
    } else {
        ONAIR_LOGI("current env:%d/PRD/%s", env, LiveSettings::kBuildTag);
    }
}

std::string LiveRequest::hostOfEnv(int env) { return LiveSettings::HostOfEnv(env); }

std::string LiveRequest::httpDnsUrl() { return LiveSettings::HttpDnsUrl(); }

bool LiveRequest::secureFromSettings() { return LiveSettings::Secure(); }

int LiveRequest::getEnv() const {
    std::lock_guard<std::mutex> lock(textLock_);
    return env_;
}

std::string LiveRequest::getBaseUrl() const {
    std::lock_guard<std::mutex> lock(textLock_);
    return baseUrl_;
}

unsigned char LiveRequest::initTokenKey() { return LiveSettings::InitTokenKey(); }

bool LiveRequest::parseToken(const std::string& token, bool tokenOnly) {
    if (token.empty()) {
        ONAIR_LOGE("init token is empty");
        return false;
    }
    const std::string decoded = LiveSettings::UnscrambleInitToken(token);
    // A decoded text "tok;app;sig;b7" gives four parts: token "tok", IM app id "app", signature
    // "sig" and business number "b7". The fourth part is required with tokenOnly too, although it
    // is not stored then.
    const std::vector<std::string> parts = vklive::StringSplit(decoded, ";");
    // Without a business number no IM id could be told from a look-alike: such a token is refused.
    const bool ok = parts.size() == 4 && !parts[3].empty();
    std::string base;
    std::string bizNo;
    {
        std::lock_guard<std::mutex> lock(textLock_);
        // Stored whatever the outcome; the credential members below change only when ok is true.
        decodedToken_ = decoded;
        if (ok) {
            token_ = parts[0];
            if (!tokenOnly) {
                imAppId_ = parts[1];
                userSig_ = parts[2];
                bizNo_ = parts[3];
            }
        }
        base = baseUrl_.size() > 7 ? baseUrl_.substr(7, 5) : std::string();
        // Copied here so that the log lines can be written after the lock is released. With
        // tokenOnly this is the number stored earlier, not the one in this token.
        bizNo = bizNo_;
    }
    if (ok) {
        ONAIR_LOGI("init env:'%s' token parse success bizNo:'%s'", base.c_str(), bizNo.c_str());
    } else if (parts.size() == 4) {
        ONAIR_LOGE("init env:'%s' token parse failed: %s '%s'", base.c_str(), kNoBizNo,
                   vklive::MaskSecret(token).c_str());
    } else {
        ONAIR_LOGI("init env:'%s' token parse failedsize:%d '%s'", base.c_str(), static_cast<int>(parts.size()),
                   vklive::MaskSecret(token).c_str());
    }
    return ok;
}

void LiveRequest::getIMLoginInfo(IMLoginInfo* info, const std::string& userId) const {
    if (info == nullptr) {
        return;
    }
    // One lock over all four fields, so they come from the same set of credentials even if another
    // thread is replacing them.
    std::lock_guard<std::mutex> lock(textLock_);
    CopyCut(info->appId, imAppId_);
    CopyCut(info->accType, imAccountType_);
    // The IM identifier is the business number directly followed by the user id: "b7" and "42"
    // give "b742".
    CopyCut(info->identifier, bizNo_ + userId);
    CopyCut(info->userSig, userSig_);
}

// Makes one setter and one getter for a text member, both under textLock_. The getter returns a
// copy, so a later set does not alter what a caller already holds. A new member needs its two
// declarations in the header and one line below.
#define LIVE_REQUEST_TEXT_ACCESSORS(SETTER, GETTER, MEMBER) \
    void LiveRequest::SETTER(const std::string& value) {    \
        std::lock_guard<std::mutex> lock(textLock_);        \
        MEMBER = value;                                     \
    }                                                       \
    std::string LiveRequest::GETTER() const {               \
        std::lock_guard<std::mutex> lock(textLock_);        \
        return MEMBER;                                      \
    }

LIVE_REQUEST_TEXT_ACCESSORS(setAppId, getAppId, appId_)
LIVE_REQUEST_TEXT_ACCESSORS(setImei, getImei, imei_)
LIVE_REQUEST_TEXT_ACCESSORS(setLiveId, getLiveId, liveId_)
LIVE_REQUEST_TEXT_ACCESSORS(setIMAccountType, getIMAccountType, imAccountType_)
LIVE_REQUEST_TEXT_ACCESSORS(setOperator, getOperator, operator_)
LIVE_REQUEST_TEXT_ACCESSORS(setPushHost, getPushHost, pushHost_)
LIVE_REQUEST_TEXT_ACCESSORS(setPullHost, getPullHost, pullHost_)

#undef LIVE_REQUEST_TEXT_ACCESSORS

void LiveRequest::setImeiFromComputerName() { setImei(win::GetComputerName(kImeiMax)); }

// This member and the next two have no setters of their own: parseToken and setIMCredentials write
// them together, as they belong to one login.
std::string LiveRequest::getIMAppId() const {
    std::lock_guard<std::mutex> lock(textLock_);
    return imAppId_;
}

std::string LiveRequest::getUserSig() const {
    std::lock_guard<std::mutex> lock(textLock_);
    return userSig_;
}

std::string LiveRequest::getBizNo() const {
    std::lock_guard<std::mutex> lock(textLock_);
    return bizNo_;
}

std::string LiveRequest::getToken() const {
    std::lock_guard<std::mutex> lock(textLock_);
    return token_;
}

// Leaves token_ and decodedToken_ alone, so the back-end requests keep the token from parseToken.
void LiveRequest::setIMCredentials(const std::string& imAppId, const std::string& userSig, const std::string& bizNo) {
    std::lock_guard<std::mutex> lock(textLock_);
    imAppId_ = imAppId;
    userSig_ = userSig;
    bizNo_ = bizNo;
}

// ---- room information ----

LiveRoomInfo LiveRequest::getRoomInfo() const {
    // The caller gets a copy. Changing a field through getRoomInfo and setRoomInfo takes the lock
    // twice, and whatever another thread writes in between is overwritten.
    std::lock_guard<std::mutex> lock(textLock_);
    return roomInfo_;
}

void LiveRequest::setRoomInfo(const LiveRoomInfo& info) {
    std::lock_guard<std::mutex> lock(textLock_);
    roomInfo_ = info;
}

std::string LiveRequest::getMasterId() const {
    std::lock_guard<std::mutex> lock(textLock_);
    return roomInfo_.masterId;
}

std::string LiveRequest::getMediaServerAddr() const {
    std::lock_guard<std::mutex> lock(textLock_);
    // An msu of "media" with msp 8000 gives "media:8000;". An empty msu is not filtered out, so
    // the text then begins with the colon.
    return roomInfo_.msu + ":" + std::to_string(roomInfo_.msp) + ";";
}

// ---- header sets ----

liveapi::LiveHeaders::Identity LiveRequest::identity() const {
    std::lock_guard<std::mutex> lock(textLock_);
    // Filled by position, and the values are all strings, so a swapped pair would compile and send
    // values under the wrong headers. The order must follow the fields of Identity.
    return LiveHeaders::Identity{appId_, liveId_, token_, imei_, operator_};
}

void LiveRequest::makeLiveHeaders(HeaderList& headers) const {
    // One snapshot serves both the headers and the log line, so the logged appId is the one sent.
    const LiveHeaders::Identity id = identity();
    LiveHeaders::AddLive(headers, id);
    ONAIR_LOGI("appid: '%s'", id.appId.c_str());
}

void LiveRequest::makeJsonHeaders(HeaderList& headers) const {
    makeLiveHeaders(headers);
    LiveHeaders::AddJsonType(headers);
}

void LiveRequest::makeMsgHeaders(HeaderList& headers, const std::string& msgType) const {
    // Uses AddMessage with the same identity instead of building on the live header set.
    LiveHeaders::AddMessage(headers, identity(), msgType);
}

void LiveRequest::makeUploadHeaders(HeaderList& headers, const std::string& date, const std::string& model,
                                    const std::string& systemVer, const std::string& file) const {
    makeLiveHeaders(headers);
    // Names carry their own colon and space, and the entries are appended after the live set. The
    // live id is read under a new lock, apart from the snapshot used above.
    headers.emplace_back("liveId: ", getLiveId());
    headers.emplace_back("Charset: ", "utf-8");
    headers.emplace_back("Content-Type: ", "multipart/form-data");
    headers.emplace_back("accept-encoding: ", "gzip, deflate");
    headers.emplace_back("connection: ", "keep-alive");
    headers.emplace_back("Expect: ", ";");
    headers.emplace_back("Content-Disposition: ", "form-data");
    headers.emplace_back("Accept: ", "*/*");
    headers.emplace_back("date: ", date);
    headers.emplace_back("model: ", model);
    headers.emplace_back("systemVer: ", systemVer);
    headers.emplace_back("file: ", file);
}

// ---- transport ----

void LiveRequest::setTransport(PostFn post, SyncPostFn syncPost) {
    // Acts on the one shared LiveTransport, not on a member of this object.
    LiveTransport::Instance().Replace(std::move(post), std::move(syncPost));
}

void LiveRequest::resetTransport() { setTransport(nullptr, nullptr); }

void LiveRequest::send(const liveapi::LiveBody& body, ReplyFn reply) {
    // The base URL is copied at this moment, so a later setEnv does not redirect the request. The
    // lambda may keep this because the object lives as long as the process. Both the copy and the
    // header call take textLock_, so send must be called without it.
    sendTo(
        getBaseUrl(), body, [this](HeaderList& list) { makeLiveHeaders(list); }, std::move(reply));
}

void LiveRequest::sendTo(const std::string& baseUrl, const liveapi::LiveBody& body, HeaderProvider headers,
                         ReplyFn reply) {
    // Reads no member of this object: address and headers come wholly from the arguments, which
    // lets a request go to another host.
    LiveTransport::Instance().Send(baseUrl, body, std::move(headers), std::move(reply));
}

// ---- name resolution ----

std::string LiveRequest::parseDnsAnswer(const std::string& answer) { return LiveTransport::ParseDnsAnswer(answer); }

// Neither this lookup nor the next takes textLock_, so a slow answer does not hold up the text
// accessors.
std::string LiveRequest::resolveDNS(const std::string& host) { return LiveTransport::Instance().ResolveDns(host); }

std::string LiveRequest::getHostByName(const std::string& host) { return LiveTransport::HostByName(host); }

// ---- CDN addresses ----

std::string LiveRequest::getCdnPullUrl(const std::string& roomId, int streamType) const {
    // The environment is read at each call, so the address follows the latest setEnv; pullHost_
    // plays no part. Room "r1" with stream type 2 ends in "r1_2".
    return LiveSettings::CdnUrl(LiveSettings::CdnRole::Pull, getEnv(), roomId, streamType);
}

std::string LiveRequest::getCdnPushUrl(const std::string& roomId, int streamType) const {
    // Differs from the pull address only in the role passed, and does not use pushHost_.
    return LiveSettings::CdnUrl(LiveSettings::CdnRole::Push, getEnv(), roomId, streamType);
}

}  // namespace NS_VelkanliveSdk
