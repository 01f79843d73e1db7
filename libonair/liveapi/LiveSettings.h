// The live back end's settings, shared by both back-end clients: the hosts of the environments, the scheme, the
// HTTP-DNS service, the CDN hosts and applications, and the init-token key with the token's unscrambling.
//
// Settings (defaults registered on first use): "vksdk.live.host.<env>" ("host" or "host:port"; <env> "1".."5",
// "32", "prod"), "vksdk.live.cdnPullHost.<env>" and "vksdk.live.cdnPushHost.<env>" (<env> "1".."5", "prod"),
// "vksdk.monitor.host.test" and "vksdk.monitor.host.prod" (the monitoring service), "vksdk.live.scheme" ("https" by
// default; "http" where set), "vksdk.live.httpDns" (1: the media host is looked up through the HTTP-DNS service; 0 by
// default: the system resolver answers), "vksdk.live.httpDnsUrl" (an https address; any other is not used),
// "vksdk.live.httpDnsTimeoutMs" (the look-up's time limit, 2000 by default; a value that is not positive keeps it),
// "vksdk.initTokenKey" (one byte), "vksdk.live.rtmpPlayHost" ("host" or "host:port"; empty by default: a stream's RTMP
// play address names the host "rtmp.<the stream's domain>"; where set, the play address names this host instead).
//
// Threads: any thread (the settings store is locked).
#pragma once

#include <cstddef>
#include <string>

namespace liveapi {

class LiveSettings {
public:
    // The build tag the environment log lines name.
    static constexpr char kBuildTag[] = "20200424-1050";
    // CDN addresses are cut to this many bytes.
    static constexpr size_t kCdnUrlMax = 199;

    enum class CdnRole { Pull, Push };

    // The host of environment `env`: 1-5 and 32 their own, every other number production.
    static std::string HostOfEnv(int env);
    // True unless the scheme setting is "http".
    static bool Secure();
    // "http://" or "https://" and the host of `env`.
    static std::string BaseUrl(int env, bool secure);
    // Whether the HTTP-DNS look-up is switched on.
    static bool HttpDnsOn();
    static std::string HttpDnsUrl();
    static constexpr int kDefaultHttpDnsTimeoutMs = 2000;
    // The HTTP-DNS look-up's time limit in milliseconds.
    static int HttpDnsTimeoutMs();
    // The host ("host" or "host:port") of the monitoring service for `env` (1-5 the test one, others production).
    static std::string MonitorHost(int env);
    // Whether `url` is an https address on one of the platform's hosts (the live back end's of every environment and
    // the monitoring service's), compared by host name without the port. Addresses taken from server replies are
    // used only when this holds.
    static bool IsPlatformHttpsUrl(const std::string& url);
    // "rtmp://<host>/<app>/<roomId>_<streamType>" of the environment's CDN (1-5 their own, others production).
    static std::string CdnUrl(CdnRole role, int env, const std::string& roomId, int streamType);
    // The host a stream's RTMP play address names in place of "rtmp.<domain>"; empty where the setting is unset.
    static std::string RtmpPlayHost();
    static unsigned char InitTokenKey();
    // Base64-decodes the init token and combines every byte with the init-token key (exclusive or).
    static std::string UnscrambleInitToken(const std::string& token);
};

}  // namespace liveapi
