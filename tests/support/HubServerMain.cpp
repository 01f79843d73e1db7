// The loopback hub server as a program: the cloud several client processes share when they take part in one class
// (every layer's router, and the vendor cloud). Listens on 127.0.0.1, prints its port, writes its log to standard
// error and runs until SIGINT or SIGTERM; SIGHUP resets it (every layer's parties, rooms and streams forgotten).
//
//   hub_server [--port N] [--frame-queue-bytes N]
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "support/HubServer.h"
#include "zego/CloudService.h"
#include "zego/CloudWire.h"

namespace {

constexpr const char* kUsage = "usage: hub_server [--port N] [--frame-queue-bytes N]\n";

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
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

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
