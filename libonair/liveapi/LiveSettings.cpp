// The live back end's settings and their defaults.
#include "liveapi/LiveSettings.h"

#include <strings.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "base/Url.h"
#include "common/KeyValueStore.h"
#include "util/CUtils.h"

namespace liveapi {

namespace {

// Turns an environment number into hosts and addresses by joining a key prefix with an environment
// name and reading that key from the shared settings store. EnvName, CdnEnvName and CdnApp do the
// mapping, and a number they do not list ends at production. The initializer of
// kDefaultsRegistered puts the defaults into the same store. No value is kept here between calls:
// the getters ask the store each time.
constexpr char kSettingHostPrefix[] = "vksdk.live.host.";            // + "1".."5", "32", "prod"
constexpr char kSettingCdnPullPrefix[] = "vksdk.live.cdnPullHost.";  // + "1".."5", "prod"
constexpr char kSettingCdnPushPrefix[] = "vksdk.live.cdnPushHost.";  // + "1".."5", "prod"
constexpr char kSettingHttpDns[] = "vksdk.live.httpDns";
constexpr char kSettingHttpDnsUrl[] = "vksdk.live.httpDnsUrl";
constexpr char kSettingHttpDnsTimeoutMs[] = "vksdk.live.httpDnsTimeoutMs";
constexpr char kSettingScheme[] = "vksdk.live.scheme";
constexpr char kSettingTokenKey[] = "vksdk.initTokenKey";
constexpr char kSettingRtmpPlayHost[] = "vksdk.live.rtmpPlayHost";
constexpr char kSettingMonitorTestHost[] = "vksdk.monitor.host.test";
constexpr char kSettingMonitorProdHost[] = "vksdk.monitor.host.prod";

constexpr char kDefaultHttpDns[] = "0";
constexpr char kDefaultHttpDnsUrl[] = "https://119.29.29.29/d";
constexpr char kDefaultScheme[] = "https";
constexpr char kDefaultMonitorTestHost[] = "monitor-stg.quibra.com";
constexpr char kDefaultMonitorProdHost[] = "monitor.quibra.com";
constexpr char kHttp[] = "http";
constexpr char kDefaultTokenKey[] = "90";  // 0x5A
// The same value as kDefaultTokenKey, as a number because GetInt takes a numeric fallback while
// SetDefault takes text. Change both together.
constexpr int kFallbackTokenKey = 0x5A;
constexpr char kHttps[] = "https";
constexpr char kHttpsScheme[] = "https://";
constexpr char kHttpScheme[] = "http://";
constexpr char kRtmpScheme[] = "rtmp://";
constexpr char kProd[] = "prod";

// The names complete the setting keys and must match what EnvName and CdnEnvName return.
// IsPlatformHttpsUrl also walks this table, so a new row makes its host acceptable there too.
// Empty CDN hosts mean that the environment has none of its own.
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

// The lambda runs once, when this constant is initialized, possibly before main. The (void)
// mentions in the methods only name the constant and do not register anything again.
const bool kDefaultsRegistered = [] {
    VKLIVE_COMMON::KeyValueStore& s = VKLIVE_COMMON::Settings();
    for (const auto& env : kEnvDefaults) {
        s.SetDefault(std::string(kSettingHostPrefix) + env.name, env.host);
        // Skips both CDN keys of "32"; CdnEnvName sends that environment to "prod", so they are
        // not asked for.
        if (env.cdnPull[0] != '\0') {
            s.SetDefault(std::string(kSettingCdnPullPrefix) + env.name, env.cdnPull);
            s.SetDefault(std::string(kSettingCdnPushPrefix) + env.name, env.cdnPush);
        }
    }
    s.SetDefault(kSettingHttpDns, kDefaultHttpDns);
    s.SetDefault(kSettingHttpDnsUrl, kDefaultHttpDnsUrl);
    s.SetDefault(kSettingHttpDnsTimeoutMs, std::to_string(LiveSettings::kDefaultHttpDnsTimeoutMs));
    s.SetDefault(kSettingScheme, kDefaultScheme);
    s.SetDefault(kSettingMonitorTestHost, kDefaultMonitorTestHost);
    s.SetDefault(kSettingMonitorProdHost, kDefaultMonitorProdHost);
    s.SetDefault(kSettingTokenKey, kDefaultTokenKey);
    return true;
}();

bool IsTestEnv(int env) { return env >= 1 && env <= 5; }

// 3 gives "3" and 32 gives "32", while 0, 6 or -1 give "prod".
std::string EnvName(int env) { return IsTestEnv(env) || env == 32 ? std::to_string(env) : kProd; }

// Unlike EnvName, 32 gives "prod" here, so that environment has its own back-end host but
// production CDN hosts.
std::string CdnEnvName(int env) { return IsTestEnv(env) ? std::to_string(env) : kProd; }

// The range test comes before the indexing and keeps env - 1 within 0 to 4: 1 picks "live148", 5
// picks "live240", and 32 picks "live423".
const char* CdnApp(int env) { return IsTestEnv(env) ? kCdnApps[env - 1] : kCdnAppProd; }

// The host name of a "host" or "host:port" setting.
std::string HostName(const std::string& hostPort) { return hostPort.substr(0, hostPort.find_first_of(":/")); }

}  // namespace

std::string LiveSettings::HostOfEnv(int env) {
    (void)kDefaultsRegistered;
    return VKLIVE_COMMON::Settings().Get(kSettingHostPrefix + EnvName(env));
}

bool LiveSettings::Secure() {
    (void)kDefaultsRegistered;
    // Only the exact text "http" switches to plain HTTP; "HTTP" or a misspelt value leaves https
    // on.
    return VKLIVE_COMMON::Settings().Get(kSettingScheme, kDefaultScheme) != kHttp;
}

std::string LiveSettings::BaseUrl(int env, bool secure) {
    return std::string(secure ? kHttpsScheme : kHttpScheme) + HostOfEnv(env);
}

bool LiveSettings::HttpDnsOn() {
    (void)kDefaultsRegistered;
    return VKLIVE_COMMON::Settings().GetInt(kSettingHttpDns, 0) == 1;
}

std::string LiveSettings::HttpDnsUrl() {
    (void)kDefaultsRegistered;
    return VKLIVE_COMMON::Settings().Get(kSettingHttpDnsUrl, kDefaultHttpDnsUrl);
}

int LiveSettings::HttpDnsTimeoutMs() {
    (void)kDefaultsRegistered;
    const int64_t ms = VKLIVE_COMMON::Settings().GetInt(kSettingHttpDnsTimeoutMs, kDefaultHttpDnsTimeoutMs);
    // The range is tested on the 64-bit value before narrowing: 0, -5 and 3000000000 all give
    // 2000, where a bare cast of the last could turn negative.
    return ms > 0 && ms <= std::numeric_limits<int>::max() ? static_cast<int>(ms) : kDefaultHttpDnsTimeoutMs;
}

std::string LiveSettings::MonitorHost(int env) {
    (void)kDefaultsRegistered;
    return VKLIVE_COMMON::Settings().Get(IsTestEnv(env) ? kSettingMonitorTestHost : kSettingMonitorProdHost);
}

bool LiveSettings::IsPlatformHttpsUrl(const std::string& url) {
    (void)kDefaultsRegistered;
    const base::Url parsed(url);
    if (parsed.GetScheme() != kHttps || parsed.GetHost().empty()) {
        return false;
    }
    VKLIVE_COMMON::KeyValueStore& s = VKLIVE_COMMON::Settings();
    // The hosts come from the current settings, not from the default table, so a host configured
    // in place of a default is the one compared.
    std::vector<std::string> hosts = {s.Get(kSettingMonitorTestHost), s.Get(kSettingMonitorProdHost)};
    for (const auto& env : kEnvDefaults) {
        hosts.push_back(s.Get(std::string(kSettingHostPrefix) + env.name));
    }
    for (const std::string& host : hosts) {
        const std::string name = HostName(host);
        // An empty setting is skipped and so matches nothing. The comparison ignores case as host
        // names do, and HostName has already cut the port: "live-stg1.quibra.com:49980" is
        // compared as "live-stg1.quibra.com".
        if (!name.empty() && strcasecmp(name.c_str(), parsed.GetHost().c_str()) == 0) {
            return true;
        }
    }
    return false;
}

std::string LiveSettings::CdnUrl(CdnRole role, int env, const std::string& roomId, int streamType) {
    (void)kDefaultsRegistered;
    const char* prefix = role == CdnRole::Pull ? kSettingCdnPullPrefix : kSettingCdnPushPrefix;
    const std::string host = VKLIVE_COMMON::Settings().Get(prefix + CdnEnvName(env));
    std::string url = kRtmpScheme + host + "/" + CdnApp(env) + "/" + roomId + "_" + std::to_string(streamType);
    // An address of exactly 199 bytes stays whole. A longer one loses its end, which is the stream
    // type first and then the tail of the room id.
    if (url.size() > kCdnUrlMax) {
        url.resize(kCdnUrlMax);
    }
    return url;
}

// No default is registered for this key, so there is no need to name kDefaultsRegistered here.
std::string LiveSettings::RtmpPlayHost() { return VKLIVE_COMMON::Settings().Get(kSettingRtmpPlayHost); }

unsigned char LiveSettings::InitTokenKey() {
    (void)kDefaultsRegistered;
    // The mask keeps the low byte of whatever number is set: 90 stays 0x5A, 346 (0x15A) also gives
    // 0x5A, and -1 gives 0xFF.
    return static_cast<unsigned char>(VKLIVE_COMMON::Settings().GetInt(kSettingTokenKey, kFallbackTokenKey) & 0xFF);
}

std::string LiveSettings::UnscrambleInitToken(const std::string& token) {
    std::string decoded = vklive::CUtils::base64_decode(token);
    const unsigned char key = InitTokenKey();
    // Exclusive or undoes itself, so the same key scrambles and unscrambles: with key 0x5A, byte
    // 0x3B becomes 0x61, "a". A byte equal to the key becomes zero, so the result's length is its
    // size(), not the first zero byte.
    for (char& c : decoded) {
        c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
    }
    return decoded;
}

}  // namespace liveapi
