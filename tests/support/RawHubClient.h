// A raw client of the hub server, for tests that play a hostile or broken process: it writes whatever frames or bytes
// a test gives (header texts as they are, any kind, any length), with no check of its own, and reads what the server
// sends back. It is no hub link: it never signs in, answers or reconnects by itself.
//
// Threads: one test thread owns it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hub/Wire.h"

namespace vktest {

class RawHubClient {
public:
    // Connects to "127.0.0.1:<port>"; Connected() tells whether it did.
    explicit RawHubClient(const std::string& address);
    ~RawHubClient();
    RawHubClient(const RawHubClient&) = delete;
    RawHubClient& operator=(const RawHubClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    // Writes the bytes as they are; false when the socket refused them.
    bool SendBytes(const std::string& bytes);
    // One frame's bytes: its length, layer, kind, the header text as given and the raw bytes.
    static std::string Frame(const std::string& layer, uint8_t kind, const std::string& headerText,
                             const std::string& bytes = {});
    bool SendFrame(const std::string& layer, uint8_t kind, const std::string& headerText,
                   const std::string& bytes = {});
    // A request: `header` with a fresh "seq", then the server's reply to it (pushes that come first are kept), within
    // limitMs of real time; nothing when no reply came or the connection ended.
    std::optional<Json::Value> Ask(const std::string& layer, hub::wire::Kind kind, Json::Value header,
                                   const std::string& bytes = {}, uint64_t limitMs = 10'000);
    // What the server pushed (frames other than replies), in order, taken.
    std::vector<hub::wire::Frame> TakePushes();
    // Waits (real time, at most limitMs) until the server has closed the connection, reading and keeping what comes
    // before; whether it closed.
    bool WaitClosed(uint64_t limitMs);
    // Reads the next frame, whatever it is, within limitMs; false at the end of the connection or the limit.
    bool Next(hub::wire::Frame& frame, uint64_t limitMs);

private:
    int fd_ = -1;
    bool closed_ = false;
    uint64_t nextSeq_ = 1;
    std::vector<hub::wire::Frame> pushes_;
};

}  // namespace vktest
