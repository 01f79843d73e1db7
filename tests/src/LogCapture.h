// Captures the client log's lines for the duration of a test, so a test can check what was written (and that no
// secret was written in clear).
#pragma once

#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

class LogCapture : public google::LogSink {
public:
    LogCapture() { google::AddLogSink(this); }
    ~LogCapture() override { google::RemoveLogSink(this); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void send(google::LogSeverity severity, const char*, const char*, int, const struct ::tm*, const char* message,
              size_t length) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back((severity >= google::GLOG_ERROR ? "E " : "I ") + std::string(message, length));
    }
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // Lines containing `part` (each line starts with "E " for errors, "I " otherwise).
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
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};
