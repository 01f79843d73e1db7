// A stand-in layer's own log file: one line per SDK call, written where the caller asked (the vendor's
// SetLogDirAndSize, the screen capture's set_log_level, the voice-meeting SDK's trace flag). The file is started over
// when it would grow past its size limit.
//
// Threads: any thread; one lock guards the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace hub {

class LayerLog {
public:
    LayerLog() = default;
    ~LayerLog();
    LayerLog(const LayerLog&) = delete;
    LayerLog& operator=(const LayerLog&) = delete;

    // Opens folder/fileName for appending, making the folder; false when it cannot. An open file is closed first.
    // A size limit of 0 lets the file grow.
    bool Open(const std::string& folder, const std::string& fileName, uint64_t maxBytes);
    // Opens the file at `path` the same way.
    bool Open(const std::string& path, uint64_t maxBytes);
    void Close();
    // Writes "<local time> <line>" when a file is open.
    void Write(const std::string& line);
    // Writes one call: "name(arg, arg, ...)".
    void WriteCall(const std::string& name, const std::vector<std::string>& args);
    std::string Path() const;

private:
    mutable std::mutex mutex_;
    FILE* file_ = nullptr;
    std::string path_;
    uint64_t maxBytes_ = 0;
    uint64_t written_ = 0;
};

}  // namespace hub
