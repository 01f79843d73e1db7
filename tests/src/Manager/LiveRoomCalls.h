// The live-room controller's calls of flows not written yet, read back from the lines it logs for them
// ("LiveRoomManager::Name(arguments): not handled yet", no parentheses without arguments).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "src/LogCapture.h"

namespace liveroomtest {

// "Name(arguments)" of every such line of `log` from line `from` on, in order ("Name()" without arguments).
inline std::vector<std::string> NotHandledCalls(const std::vector<std::string>& lines, size_t from = 0) {
    const std::string prefix = "LiveRoomManager::";
    const std::string suffix = ": not handled yet";
    std::vector<std::string> calls;
    for (size_t i = from; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t end = line.find(suffix);
        const size_t at = end == std::string::npos ? end : line.rfind(prefix, end);
        if (at == std::string::npos) continue;
        std::string call = line.substr(at + prefix.size(), end - at - prefix.size());
        if (call.find('(') == std::string::npos) call += "()";
        calls.push_back(call);
    }
    return calls;
}
inline std::vector<std::string> NotHandledCalls(const LogCapture& log, size_t from = 0) {
    return NotHandledCalls(log.Lines(), from);
}

// NotHandledCalls with the calls of the list and entry operations among them, in order, as their first log lines
// name them: "ShowLiveList(page,size)" and "EnterRoom(room,secret|null)".
inline std::vector<std::string> ControllerCalls(const LogCapture& log, size_t from = 0) {
    const std::string suffix = ": not handled yet";
    const std::string list = "ShowLiveList page:";
    const std::string enter = "EnterRoom room:";
    const std::vector<std::string> lines = log.Lines();
    std::vector<std::string> calls;
    for (size_t i = from; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.find(suffix) != std::string::npos) {
            for (std::string& call : NotHandledCalls(std::vector<std::string>{line})) calls.push_back(std::move(call));
            continue;
        }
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

// The name of a call of NotHandledCalls.
inline std::string CallName(const std::string& call) { return call.substr(0, call.find('(')); }

}  // namespace liveroomtest
