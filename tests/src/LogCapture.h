// Captures the client log's plain lines (the debugger-output copy) for the duration of a test, so a test can check
// what was written and that no secret was written in clear. One capture at a time.
#pragma once

#include <string>
#include <vector>

#include "base/TextConv.h"
#include "win/DebugOutput.h"

class LogCapture {
public:
    // Every line written since the capture started, without its time prefix.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const auto& s : capture_.Strings()) {
            if (s == L"\n") continue;
            std::string line = base::WideToUtf8(s);
            size_t start = line.find('[');
            lines.push_back(start == std::string::npos ? line : line.substr(start));
        }
        return lines;
    }
    // Lines containing `part`.
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const auto& l : Lines()) {
            if (l.find(part) != std::string::npos) ++n;
        }
        return n;
    }
    bool Contains(const std::string& part) const { return Count(part) > 0; }
    std::string All() const {
        std::string out;
        for (const auto& l : Lines()) out += l + "\n";
        return out;
    }

private:
    win::DebugOutputCapture capture_;
};
