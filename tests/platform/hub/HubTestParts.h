// Parts of the hub server tests: an in-process hub server with a quiet, kept log, and a bounded wait for what other
// connections cause.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeParty.h"
#include "hub/Credentials.h"
#include "support/HubServer.h"
#include "support/PollUntil.h"

namespace hub_test {

// A started hub server whose log lines are kept for the test, with a key of its own, so a link given the key acts as
// the test control.
class TestHubServer {
public:
    explicit TestHubServer(size_t frameQueueBytes = 8u << 20) {
        vktest::HubServer::Options options;
        options.frameQueueBytes = frameQueueBytes;
        options.key = key_;
        options.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            log_ += line + "\n";
        };
        server_ = std::make_unique<vktest::HubServer>(options);
    }
    vktest::HubServer& Server() { return *server_; }
    bool Start() { return server_->Start(); }
    std::string Address() const { return server_->Address(); }
    const std::string& Key() const { return key_; }
    std::string Log() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    // Ends the server (every connection closes).
    void Stop() { server_.reset(); }

private:
    const std::string key_ = hub::NewPlatformKey();
    mutable std::mutex mutex_;
    std::string log_;
    std::unique_ptr<vktest::HubServer> server_;
};

// Waits (real time, at most timeoutMs) until `done` holds: what another connection causes arrives on the link's
// receiving thread.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10'000) {
    return vktest::PollUntil(done, static_cast<uint64_t>(timeoutMs));
}

// Takes what reaches the party until it holds `count` lines (or the wait ends); all of them.
inline std::vector<std::string> TakeAtLeast(FakeParty& party, size_t count, int timeoutMs = 10'000) {
    std::vector<std::string> lines;
    WaitFor(
        [&] {
            for (std::string& line : party.Take()) {
                lines.push_back(std::move(line));
            }
            return lines.size() >= count;
        },
        timeoutMs);
    return lines;
}

}  // namespace hub_test
