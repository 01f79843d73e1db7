// The live-room controller's list and entry operations a window called, read back from their first log lines
// ("ShowLiveList page:P size:S" and "EnterRoom room:R secret:S").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "src/LogCapture.h"

namespace liveroomtest {

// The list and entry calls of `log` from line `from` on, in order: "ShowLiveList(page,size)" and
// "EnterRoom(room,secret|null)".
inline std::vector<std::string> ControllerCalls(const LogCapture& log, size_t from = 0) {
    const std::string list = "ShowLiveList page:";
    const std::string enter = "EnterRoom room:";
    const std::vector<std::string> lines = log.Lines();
    std::vector<std::string> calls;
    for (size_t i = from; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (size_t at = line.find(list); at != std::string::npos) {
            const std::string rest = line.substr(at + list.size());  // "P size:S"
            const size_t space = rest.find(' ');
            calls.push_back("ShowLiveList(" + rest.substr(0, space) + "," + rest.substr(rest.find(':') + 1) + ")");
        } else if (size_t at = line.find(enter); at != std::string::npos) {
            const std::string rest = line.substr(at + enter.size());  // "R secret:S"
            const size_t space = rest.find(' ');
            const bool secret = rest.substr(rest.find(':') + 1) == "1";
            calls.push_back("EnterRoom(" + rest.substr(0, space) + "," + (secret ? "secret" : "null") + ")");
        }
    }
    return calls;
}

// The name of a call of ControllerCalls.
inline std::string CallName(const std::string& call) { return call.substr(0, call.find('(')); }

}  // namespace liveroomtest
