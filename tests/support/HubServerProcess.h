// The hub server program run for a test: started on a free port of 127.0.0.1 with a platform key of its own (a new
// random one unless the test gives one, as to the platform server it starts beside it), its log kept in a file, ended
// when the object dies (SIGTERM, then SIGKILL). Child processes meet there when their environment carries
// Environment(); the test, playing the platform, signs their IM sign-ins with Signature(). Owned by one test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace vktest {

class HubServerProcess {
public:
    HubServerProcess() = default;
    ~HubServerProcess();
    HubServerProcess(const HubServerProcess&) = delete;
    HubServerProcess& operator=(const HubServerProcess&) = delete;

    // The key the server is started with; before Start.
    void SetKey(const std::string& key) { key_ = key; }
    const std::string& Key() const { return key_; }
    // "VKLIVE_PLATFORM_KEY=<key>": the environment entry of the platform server that shares the key.
    std::string KeyEnvironment() const;
    // The signature the platform issues for `identifier` in `layer` under the key.
    std::string Signature(const std::string& layer, const std::string& identifier) const;

    // Starts the program (the hub_server binary) with extra arguments, its output going to `logFile`; waits (real
    // time, at most timeoutMs) until it has printed its port. False when it did not.
    bool Start(const std::string& program, const std::string& logFile, const std::vector<std::string>& args = {},
               uint64_t timeoutMs = 15'000);
    // Kills the server (SIGKILL, as a crash would end it) and starts it again on the same port with the same key and
    // arguments; false when it did not come back.
    bool Restart(uint64_t timeoutMs = 15'000);
    int Port() const { return port_; }
    // "127.0.0.1:<port>"
    std::string Address() const;
    // "VKLIVE_HUB=127.0.0.1:<port>": the environment entry of a child that is to meet the others here.
    std::string Environment() const;
    // What the server has written so far (its port line and its log).
    std::string Log() const;
    // Waits (real time, at most timeoutMs) until the log holds `text`.
    bool WaitForLog(const std::string& text, uint64_t timeoutMs = 15'000) const;
    // Resets the server (every layer's parties, rooms and streams) and waits until it has.
    bool Reset(uint64_t timeoutMs = 15'000);
    ChildProcess& Process() { return process_; }

private:
    ChildProcess process_;
    std::string program_;
    std::string logFile_;
    std::vector<std::string> args_;
    std::string key_;
    int port_ = 0;
};

}  // namespace vktest
