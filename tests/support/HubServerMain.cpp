// The loopback hub server as a program: the cloud several client processes share when they take part in one class
// (every layer's router, and the vendor cloud). Listens on 127.0.0.1, prints its port, writes its log to standard
// error and runs until SIGINT or SIGTERM; SIGHUP resets it (every layer's parties, rooms and streams forgotten).
// The platform's key comes in the environment (VKLIVE_PLATFORM_KEY, as the platform server gets it): the IM layer
// takes a sign-in only with the signature the platform issued from it, and only a connection that shows the key's
// control proof acts for the server. The IM layer also keeps to the IM cloud's rules (im/ImCloudRules.h).
//
//   VKLIVE_PLATFORM_KEY=KEY hub_server [--port N] [--frame-queue-bytes N] [--queue-bytes N]
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "hub/Credentials.h"
#include "im/ImCloudRules.h"
#include "support/HubServer.h"
#include "zego/CloudService.h"
#include "zego/CloudWire.h"

namespace {

constexpr const char* kUsage =
    "usage: VKLIVE_PLATFORM_KEY=KEY hub_server [--port N] [--frame-queue-bytes N] "
    "[--queue-bytes N]\n";
constexpr const char* kNoKey = "hub_server: the platform's key is not given (VKLIVE_PLATFORM_KEY)\n";
constexpr char kImLayer[] = "im";

bool ParseNumber(const char* text, long long max, long long* out) {
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > max) {
        return false;
    }
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    vktest::HubServer::Options options;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        long long value = 0;
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(a, "--port") == 0 && hasValue && ParseNumber(argv[i + 1], 65535, &value)) {
            options.port = static_cast<int>(value);
            ++i;
        } else if (std::strcmp(a, "--frame-queue-bytes") == 0 && hasValue &&
                   ParseNumber(argv[i + 1], 1LL << 40, &value)) {
            options.frameQueueBytes = static_cast<size_t>(value);
            ++i;
        } else if (std::strcmp(a, "--queue-bytes") == 0 && hasValue && ParseNumber(argv[i + 1], 1LL << 40, &value)) {
            options.queueBytes = static_cast<size_t>(value);
            ++i;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    const char* key = std::getenv(hub::kPlatformKeyVariable);
    if (key == nullptr || *key == '\0') {
        std::fputs(kNoKey, stderr);
        return 2;
    }
    options.key = key;

    // Block the signals before any server thread starts, so only sigwait sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    vktest::HubServer server(options);
    server.AddService(zego::cloudwire::kLayer,
                      [](hub::IRouter& router) { return std::make_unique<zego::CloudService>(router); });
    vktest::HubServer::LayerRules imRules;
    imRules.checkSignIn = true;
    imRules.refusal = im::RefusalOf;
    imRules.sendsPerSecond = im::kSendsPerSecond;
    imRules.sendBurst = im::kSendBurst;
    imRules.unlimited = {im::kPlatformSender};
    server.SetRules(kImLayer, std::move(imRules));
    if (!server.Start()) {
        std::fputs("hub_server: cannot listen on 127.0.0.1\n", stderr);
        return 1;
    }
    std::printf("port=%d\n", server.Port());
    std::fflush(stdout);

    for (;;) {
        int sig = 0;
        sigwait(&signals, &sig);
        if (sig != SIGHUP) {
            break;
        }
        server.Reset();
    }
    return 0;
}
