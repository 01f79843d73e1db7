// The loopback platform server as a program: the local development platform. Serves the routes of a JSON file on
// 127.0.0.1 over HTTP and HTTPS and prints its ports and the CA file that verifies it, then runs until SIGINT or
// SIGTERM. The RTMP port (default 1935) takes the place of "${rtmpPort}" in the replies, so the push and play
// addresses the platform gives name the run's RTMP server. The road (default core) selects the media road of the room
// replies: "core", the library's own RTMP push to that server, or "vendor", the media vendor's cloud on the hub server.
// Given a hub server (--hub ADDR, else VKLIVE_HUB), the program is also the platform's IM party there, signed in as
// "administrator": it sends the IM notices the routes declare once their replies are written. The platform's key comes
// in the environment (VKLIVE_PLATFORM_KEY, as the hub server gets it): the IM signatures its replies issue
// ("${imSig:ID}" in the route file) and its own sign-in at the hub are made from it.
//
//   platform_server [--routes FILE] [--http-port N] [--https-port N] [--rtmp-port N] [--road core|vendor]
//                   [--hub 127.0.0.1:PORT] [--tls13-only] [--quiet]
#include <openssl/ssl.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hub/Credentials.h"
#include "hub/HubLink.h"
#include "support/PlatformImParty.h"
#include "support/PlatformServer.h"
#include "support/RouteFile.h"

namespace {

constexpr const char* kUsage =
    "usage: platform_server [--routes FILE] [--http-port N] [--https-port N] [--rtmp-port N] [--road core|vendor] "
    "[--hub 127.0.0.1:PORT] [--tls13-only] [--quiet]\n";
constexpr int kDefaultRtmpPort = 1935;

bool ParsePort(const char* text, int* port) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || v < 0 || v > 65535) return false;
    *port = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string routes = vktest::DefaultRouteFile();
    vktest::PlatformServerOptions options;
    options.threads = 32;
    // A port another program holds is reported at once, so the developer can pick another.
    options.fixedPortWaitMs = 0;
    bool quiet = false;
    int rtmpPort = kDefaultRtmpPort;
    vktest::RouteValues values;
    vktest::AddRoadValues("core", &values);
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(a, "--routes") == 0 && hasValue) {
            routes = argv[++i];
        } else if (std::strcmp(a, "--http-port") == 0 && hasValue && ParsePort(argv[i + 1], &options.httpPort)) {
            ++i;
        } else if (std::strcmp(a, "--https-port") == 0 && hasValue && ParsePort(argv[i + 1], &options.httpsPort)) {
            ++i;
        } else if (std::strcmp(a, "--rtmp-port") == 0 && hasValue && ParsePort(argv[i + 1], &rtmpPort) &&
                   rtmpPort > 0) {
            ++i;
        } else if (std::strcmp(a, "--road") == 0 && hasValue && vktest::AddRoadValues(argv[i + 1], &values)) {
            ++i;
        } else if (std::strcmp(a, "--hub") == 0 && hasValue && hub::HubLink::ParseAddress(argv[i + 1])) {
            // The IM layer finds its hub server in the environment, read when the layer first starts.
            setenv(hub::HubLink::kAddressVariable, argv[++i], 1);
        } else if (std::strcmp(a, "--tls13-only") == 0) {
            options.tlsMinVersion = TLS1_3_VERSION;
        } else if (std::strcmp(a, "--quiet") == 0) {
            quiet = true;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    // Block the stop signals before any server thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Declared first, so the server (whose routes send through it) ends before it.
    vktest::PlatformImParty imParty;
    vktest::PlatformServer server(options);
    if (!server.Running()) {
        std::fputs("platform_server: cannot listen on 127.0.0.1\n", stderr);
        return 1;
    }
    std::string error;
    values["rtmpPort"] = std::to_string(rtmpPort);
    const char* key = std::getenv(hub::kPlatformKeyVariable);
    const std::string platformKey = key != nullptr ? key : "";
    values[vktest::kRoutePlatformKey] = platformKey;
    const char* hubAddress = std::getenv(hub::HubLink::kAddressVariable);
    const bool withIm = hubAddress != nullptr && *hubAddress != '\0';
    if (withIm && !imParty.Start(platformKey, &error)) {
        std::fprintf(stderr, "platform_server: IM party: %s\n", error.c_str());
        return 1;
    }
    if (!vktest::LoadRouteFile(server, routes, &error, values, withIm ? &imParty : nullptr)) {
        std::fprintf(stderr, "platform_server: %s\n", error.c_str());
        return 1;
    }
    if (!quiet) {
        server.SetObserver([](const vktest::RecordedRequest& r) {
            std::fprintf(stderr, "%s%s %s%s\n", r.tls ? "https " : "http ", r.method.c_str(), r.target.c_str(),
                         r.unscripted ? "  (unscripted: 404)" : "");
        });
    }
    std::printf("http_port=%d\nhttps_port=%d\nca_file=%s\n", server.HttpPort(), server.HttpsPort(),
                vktest::PlatformServer::CaFile().c_str());
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.Stop();
    imParty.Stop();
    return 0;
}
