// The header sets of the live back end's requests, as (name, value) lines: the name carries its colon and blank
// ("appId: "), and the HTTP client sends the name followed by the value (a line whose value is empty is not sent).
// No request is signed: the "token" line is the only credential.
//
// Threads: pure functions; any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace liveapi {

class LiveHeaders {
public:
    using List = std::vector<std::pair<std::string, std::string>>;

    // The client's values that the lines carry.
    struct Identity {
        std::string appId;
        std::string liveId;
        std::string token;
        std::string imei;
        std::string operatorCode;
    };

    // The client version and device kind every request names.
    static constexpr char kVersion[] = "4.4.1";
    static constexpr char kDevice[] = "3";

    // The SDK facade's form requests: appId, token, imei, device, version, operator.
    static void AddLive(List& lines, const Identity& id);
    // The room engine's requests: appId, liveId, token, imei, version, device.
    static void AddEngine(List& lines, const Identity& id);
    // The monitor logs: appId, liveId, token, imei, msgType, version.
    static void AddMessage(List& lines, const Identity& id, const std::string& msgType);
    // The JSON content type, after a set's lines, for the JSON bodies.
    static void AddJsonType(List& lines);
    // The line as a log may show it: "name: value", the token's value masked.
    static std::string LogLine(const std::pair<std::string, std::string>& line);
};

}  // namespace liveapi
