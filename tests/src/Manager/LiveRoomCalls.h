// The live-room controller's calls of flows not written yet, read back from the lines it logs for them
// ("LiveRoomManager::Name(arguments): not handled yet", no parentheses without arguments).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "src/LogCapture.h"

namespace liveroomtest {

// "Name(arguments)" of every such line of `log` from line `from` on, in order ("Name()" without arguments).
inline std::vector<std::string> NotHandledCalls(const LogCapture& log, size_t from = 0) {
    const std::string prefix = "LiveRoomManager::";
    const std::string suffix = ": not handled yet";
    const std::vector<std::string> lines = log.Lines();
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

// The name of a call of NotHandledCalls.
inline std::string CallName(const std::string& call) { return call.substr(0, call.find('(')); }

}  // namespace liveroomtest
