// Test helpers for the live back-end client: init tokens made with the token key, a reset of the process-wide client
// between tests, and a scripted transport that records what would be sent and answers at once on the calling thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "libVkLiveSdk/LiveRequest.h"

namespace onair_test {

// Base64 of `text` with every byte XOR `key`.
std::string MakeInitToken(const std::string& text, unsigned char key);
// The same with the key setting in force.
std::string MakeInitToken(const std::string& text);

// The HTTP-DNS time limit of tests that look up over the loopback server's HTTPS listener: every look-up loads the
// system's trust store for its handshake, slow in a sanitizer build, so the loopback answer always arrives in time.
constexpr int kLoopbackDnsLimitMs = 30'000;

// Puts the client back into a known state: environment 1 over http, empty table and texts, default transport.
void ResetLiveRequest();

struct SentRequest {
    std::string url;
    std::string body;
    NS_VelkanliveSdk::LiveRequest::HeaderList headers;
    int timeoutMs = 0;  // sync posts only
};

struct ScriptedAnswer {
    int ec = 0;
    std::string error = "success";
    std::string body;
};

// Installs itself as the client's transport for its lifetime; every request gets the next scripted answer (the last
// one repeats).
class ScriptedTransport {
public:
    explicit ScriptedTransport(std::vector<ScriptedAnswer> answers);
    ~ScriptedTransport();
    std::vector<SentRequest> Sent() const;
    SentRequest Last() const;

private:
    ScriptedAnswer Next();
    mutable std::mutex mutex_;
    std::vector<ScriptedAnswer> answers_;
    size_t next_ = 0;
    std::vector<SentRequest> sent_;
};

}  // namespace onair_test
