// Test helper: captures the media library's log lines through libobs's log handler for the life of the object.
//
// Threads: lines come from any logging thread. libobs calls its handler without a lock, so the handler installed is
// one process-wide dispatcher that hands each line, under the dispatcher's lock, to the newest live capture (or to
// the handler in place before the first capture); once a capture's destructor returns, no line reaches it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace onair_test {

class LogCapture {
public:
    struct Line {
        int level;
        std::string text;
        const char* format;  // the call site's format text
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> Lines() const;
    // Whether any captured line contains `part`.
    bool Contains(const std::string& part) const;
    size_t Count(const std::string& part) const;
    void Clear();

    void Add(int level, std::string text, const char* format);

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace onair_test
