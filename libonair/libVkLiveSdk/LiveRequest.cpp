// The live back-end client's core: environments, the init token, header sets, the transport, HTTP DNS and the system
// resolver, CDN addresses and the guarded text members.
#include "libVkLiveSdk/LiveRequest.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "common/FormBody.h"
#include "common/KeyValueStore.h"
#include "libVkLiveSdk/LiveRequestLog.h"
#include "libim/IMTypes.h"
#include "util/CHttpClient.h"
#include "util/CUtils.h"
#include "util/HttpAsyn.h"
#include "util/OnairLog.h"
#include "util/StringUtils.h"
#include "win/ComputerName.h"

namespace NS_VelkanliveSdk {

namespace {

// Settings: hosts ("host" or "host:port") of the environments, CDN hosts, the HTTP-DNS endpoint, the scheme of the
// live back end and the init-token key.
constexpr char kSettingHostPrefix[] = "vksdk.live.host.";            // + "1".."5", "32", "prod"
constexpr char kSettingCdnPullPrefix[] = "vksdk.live.cdnPullHost.";  // + "1".."5", "prod"
constexpr char kSettingCdnPushPrefix[] = "vksdk.live.cdnPushHost.";  // + "1".."5", "prod"
constexpr char kSettingHttpDnsUrl[] = "vksdk.live.httpDnsUrl";
constexpr char kSettingScheme[] = "vksdk.live.scheme";
constexpr char kSettingTokenKey[] = "vksdk.initTokenKey";

constexpr char kDefaultHttpDnsUrl[] = "http://119.29.29.29/d";
constexpr char kDefaultScheme[] = "http";
constexpr char kDefaultTokenKey[] = "90";  // 0x5A

constexpr struct {
    const char* name;
    const char* host;
    const char* cdnPull;
    const char* cdnPush;
} kEnvDefaults[] = {
    {"1", "live-stg1.quibra.com:49980", "pull-stg1.quibra.com", "push-stg1.quibra.com"},
    {"2", "live-stg2.quibra.com:29980", "pull-stg2.quibra.com", "push-stg2.quibra.com"},
    {"3", "live-stg3.quibra.com:13080", "pull-stg3.quibra.com", "push-stg3.quibra.com"},
    {"4", "live-stg4.quibra.com:12080", "pull-stg4.quibra.com", "push-stg4.quibra.com"},
    {"5", "live-stg5.quibra.com:16080", "pull-stg5.quibra.com", "push-stg5.quibra.com"},
    {"32", "cms-test.quibra.com:1080", "", ""},
    {"prod", "live.quibra.com", "pull-large.quibra.com", "push-large.quibra.com"},
};

// CDN applications of the environments 1-5; every other environment uses the production one.
constexpr const char* kCdnApps[] = {"live148", "live149", "live238", "live239", "live240"};
constexpr char kCdnAppProd[] = "live423";

constexpr char kVersion[] = "4.4.1";
constexpr char kDevice[] = "3";
constexpr char kBuildTag[] = "20200424-1050";
constexpr size_t kCdnUrlMax = 199;
constexpr int kDnsTimeoutMs = 2000;

const bool kDefaultsRegistered = [] {
    VKLIVE_COMMON::KeyValueStore& s = VKLIVE_COMMON::Settings();
    for (const auto& env : kEnvDefaults) {
        s.SetDefault(std::string(kSettingHostPrefix) + env.name, env.host);
        if (env.cdnPull[0] != '\0') {
            s.SetDefault(std::string(kSettingCdnPullPrefix) + env.name, env.cdnPull);
            s.SetDefault(std::string(kSettingCdnPushPrefix) + env.name, env.cdnPush);
        }
    }
    s.SetDefault(kSettingHttpDnsUrl, kDefaultHttpDnsUrl);
    s.SetDefault(kSettingScheme, kDefaultScheme);
    s.SetDefault(kSettingTokenKey, kDefaultTokenKey);
    return true;
}();

std::string EnvName(int env) {
    if ((env >= 1 && env <= 5) || env == 32) {
        return std::to_string(env);
    }
    return "prod";
}

std::string CdnEnvName(int env) { return env >= 1 && env <= 5 ? std::to_string(env) : "prod"; }

const char* CdnApp(int env) { return env >= 1 && env <= 5 ? kCdnApps[env - 1] : kCdnAppProd; }

// The library's HTTP client: a request on a thread of its own; the completion hands on the reply body.
void HttpPost(const std::string& url, const std::string& body, const LiveRequest::HeaderProvider& headers,
              const LiveRequest::ReplyFn& reply) {
    VKLIVE_COMMON::httpPostAsync(
        [reply](int code, VKLIVE_COMMON::HttpAsyn* request, const std::string& text) {
            const std::string response =
                request != nullptr && request->client() != nullptr ? request->client()->response() : std::string();
            if (reply) {
                reply(code, text, response);
            }
        },
        url.c_str(), body,
        [headers](VKLIVE_COMMON::HeaderPairs& pairs) {
            if (headers) {
                headers(pairs);
            }
        });
}

// The same on the calling thread with the given time-out (the HTTP-DNS step "queryDNS").
void HttpSyncPost(const std::string& url, const std::string& body, int timeoutMs, const LiveRequest::ReplyFn& reply) {
    VKL::Http::requestSync(
        [&url, &body, timeoutMs](VKLIVE_COMMON::CHttpClient* client) {
            if (client->url().empty()) {
                client->setUrl(url);
            }
            client->setBody(body);
            client->setTimeout(timeoutMs);
        },
        [&reply](VKL::Http* request, int code, const std::string& text) {
            const std::string response =
                request != nullptr && request->client() != nullptr ? request->client()->response() : std::string();
            if (reply) {
                reply(code, text, response);
            }
        });
}

bool IsDottedQuad(const std::string& text) {
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        size_t digits = 0;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || value > 255) {
            return false;
        }
        ++parts;
        if (parts == 4) {
            break;
        }
        if (i >= text.size() || text[i] != '.') {
            return false;
        }
        ++i;
    }
    return i == text.size();
}

}  // namespace

LiveRequest* LiveRequest::getInstance() {
    static LiveRequest instance;
    return &instance;
}

LiveRequest::LiveRequest() : recordInfos_(new RecordInfo[kMaxRecordInfos]()), post_(HttpPost), syncPost_(HttpSyncPost) {
    (void)kDefaultsRegistered;
}

LiveRequest::~LiveRequest() { ONAIR_LOGI("~LiveRequest()"); }

// ---- environment and credentials ----

void LiveRequest::setEnv(int env, bool secure) {
    const std::string base = std::string(secure ? "https://" : "http://") + hostOfEnv(env);
    {
        std::lock_guard<std::mutex> lock(textLock_);
        env_ = env;
        baseUrl_ = base;
    }
    if (env >= 1 && env <= 5) {
        ONAIR_LOGI("current env:%d/STG%d('%s')/%s", env, env, base.c_str(), kBuildTag);
    } else {
        ONAIR_LOGI("current env:%d/PRD/%s", env, kBuildTag);
    }
}

std::string LiveRequest::hostOfEnv(int env) {
    (void)kDefaultsRegistered;
    return VKLIVE_COMMON::Settings().Get(kSettingHostPrefix + EnvName(env));
}

std::string LiveRequest::httpDnsUrl() { return VKLIVE_COMMON::Settings().Get(kSettingHttpDnsUrl, kDefaultHttpDnsUrl); }

bool LiveRequest::secureFromSettings() { return VKLIVE_COMMON::Settings().Get(kSettingScheme) == "https"; }

int LiveRequest::getEnv() const {
    std::lock_guard<std::mutex> lock(textLock_);
    return env_;
}

std::string LiveRequest::getBaseUrl() const {
    std::lock_guard<std::mutex> lock(textLock_);
    return baseUrl_;
}

unsigned char LiveRequest::initTokenKey() {
    return static_cast<unsigned char>(VKLIVE_COMMON::Settings().GetInt(kSettingTokenKey, 0x5A) & 0xFF);
}

bool LiveRequest::parseToken(const std::string& token, bool tokenOnly) {
    if (token.empty()) {
        ONAIR_LOGE("init token is empty");
        return false;
    }
    std::string decoded = vklive::CUtils::base64_decode(token);
    const unsigned char key = initTokenKey();
    for (char& c : decoded) {
        c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
    }
    const std::vector<std::string> parts = vklive::StringSplit(decoded, ";");
    const bool ok = parts.size() == 4;
    std::string base;
    std::string bizNo;
    {
        std::lock_guard<std::mutex> lock(textLock_);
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
        bizNo = bizNo_;
    }
    if (ok) {
        ONAIR_LOGI("init env:'%s' token parse success bizNo:'%s'", base.c_str(), bizNo.c_str());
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
    std::lock_guard<std::mutex> lock(textLock_);
    CopyCut(info->appId, imAppId_);
    CopyCut(info->accType, imAccountType_);
    CopyCut(info->identifier, bizNo_ + userId);
    CopyCut(info->userSig, userSig_);
}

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

void LiveRequest::setImeiFromComputerName() { setImei(win::GetComputerName(511)); }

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

void LiveRequest::setIMCredentials(const std::string& imAppId, const std::string& userSig, const std::string& bizNo) {
    std::lock_guard<std::mutex> lock(textLock_);
    imAppId_ = imAppId;
    userSig_ = userSig;
    bizNo_ = bizNo;
}

// ---- room information ----

LiveRoomInfo LiveRequest::getRoomInfo() const {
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
    return roomInfo_.msu + ":" + std::to_string(roomInfo_.msp) + ";";
}

// ---- header sets ----

void LiveRequest::makeLiveHeaders(HeaderList& headers) const {
    std::string appId;
    {
        std::lock_guard<std::mutex> lock(textLock_);
        appId = appId_;
        headers.emplace_back("appId: ", appId_);
        headers.emplace_back("token: ", token_);
        headers.emplace_back("imei: ", imei_);
        headers.emplace_back("device: ", kDevice);
        headers.emplace_back("version: ", kVersion);
        headers.emplace_back("operator: ", operator_);
    }
    ONAIR_LOGI("appid: '%s'", appId.c_str());
}

void LiveRequest::makeJsonHeaders(HeaderList& headers) const {
    makeLiveHeaders(headers);
    headers.emplace_back("Content-Type: ", "application/json");
}

void LiveRequest::makeMsgHeaders(HeaderList& headers, const std::string& msgType) const {
    std::lock_guard<std::mutex> lock(textLock_);
    headers.emplace_back("appId: ", appId_);
    headers.emplace_back("liveId: ", liveId_);
    headers.emplace_back("token: ", token_);
    headers.emplace_back("imei: ", imei_);
    headers.emplace_back("msgType: ", msgType);
    headers.emplace_back("version: ", kVersion);
}

void LiveRequest::makeUploadHeaders(HeaderList& headers, const std::string& date, const std::string& model,
                                    const std::string& systemVer, const std::string& file) const {
    makeLiveHeaders(headers);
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
    std::lock_guard<std::mutex> lock(transportLock_);
    post_ = post ? std::move(post) : PostFn(HttpPost);
    syncPost_ = syncPost ? std::move(syncPost) : SyncPostFn(HttpSyncPost);
}

void LiveRequest::resetTransport() { setTransport(nullptr, nullptr); }

void LiveRequest::send(const char* path, const std::string& body, HeaderSet set, ReplyFn reply) {
    const std::string url = getBaseUrl() + path;
    HeaderProvider headers = [this, set](HeaderList& list) {
        if (set == HeaderSet::Json) {
            makeJsonHeaders(list);
        } else {
            makeLiveHeaders(list);
        }
    };
    PostFn post;
    {
        std::lock_guard<std::mutex> lock(transportLock_);
        post = post_;
    }
    post(url, body, std::move(headers), std::move(reply));
}

void LiveRequest::sendTo(const std::string& url, const std::string& body, HeaderProvider headers, ReplyFn reply) {
    PostFn post;
    {
        std::lock_guard<std::mutex> lock(transportLock_);
        post = post_;
    }
    post(url, body, std::move(headers), std::move(reply));
}

// ---- name resolution ----

std::string LiveRequest::parseDnsAnswer(const std::string& answer) {
    const std::string first = answer.substr(0, answer.find(';'));
    return IsDottedQuad(first) ? first : std::string();
}

std::string LiveRequest::resolveDNS(const std::string& host) {
    const std::string url = httpDnsUrl();
    const std::string body = VKLIVE_COMMON::FormBody().Add("dn", host).str();
    ONAIR_LOGD("queryDNS:'%s'", host.c_str());
    SyncPostFn post;
    {
        std::lock_guard<std::mutex> lock(transportLock_);
        post = syncPost_;
    }
    std::string result;
    post(url, body, kDnsTimeoutMs, [&result](int ec, const std::string& error, const std::string& reply) {
        if (ec != 0) {
            ONAIR_LOGE("body:'%s' e:%d/'%s'", reply.c_str(), ec, error.c_str());
            return;
        }
        ONAIR_LOGI("body:'%s' e:%d/'%s'", reply.c_str(), ec, error.c_str());
        result = parseDnsAnswer(reply);
    });
    return result;
}

std::string LiveRequest::getHostByName(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::string();
    }
    std::string address;
    for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || ai->ai_addr == nullptr) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text)) != nullptr) {
            address = text;
            break;
        }
    }
    freeaddrinfo(found);
    if (!address.empty()) {
        ONAIR_LOGI("Address: '%s'", address.c_str());
    }
    return address;
}

// ---- CDN addresses ----

std::string LiveRequest::getCdnPullUrl(const std::string& roomId, int streamType) const {
    const int env = getEnv();
    const std::string host = VKLIVE_COMMON::Settings().Get(kSettingCdnPullPrefix + CdnEnvName(env));
    std::string url = "rtmp://" + host + "/" + CdnApp(env) + "/" + roomId + "_" + std::to_string(streamType);
    if (url.size() > kCdnUrlMax) {
        url.resize(kCdnUrlMax);
    }
    return url;
}

std::string LiveRequest::getCdnPushUrl(const std::string& roomId, int streamType) const {
    const int env = getEnv();
    const std::string host = VKLIVE_COMMON::Settings().Get(kSettingCdnPushPrefix + CdnEnvName(env));
    std::string url = "rtmp://" + host + "/" + CdnApp(env) + "/" + roomId + "_" + std::to_string(streamType);
    if (url.size() > kCdnUrlMax) {
        url.resize(kCdnUrlMax);
    }
    return url;
}

}  // namespace NS_VelkanliveSdk
