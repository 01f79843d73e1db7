// A stand-in layer's log file.
#include "hub/LayerLog.h"

#include <ctime>
#include <filesystem>

#include "win/Clock.h"

namespace hub {

// Appends time-stamped lines to one file, with a mutex guarding the file handle, its path and its
// byte count. Open sets the path, the limit and the starting count, and Write uses them to decide
// when to start the file over. WriteCall only formats a call and goes through Write, which drops
// its line while no file is open.
LayerLog::~LayerLog() { Close(); }

bool LayerLog::Open(const std::string& folder, const std::string& fileName, uint64_t maxBytes) {
    return Open((std::filesystem::path(folder) / fileName).string(), maxBytes);
}

bool LayerLog::Open(const std::string& path, uint64_t maxBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
    }
    file_ = std::fopen(path.c_str(), "ab");
    if (file_ == nullptr) {
        path_.clear();
        return false;
    }
    path_ = path;
    maxBytes_ = maxBytes;
    // Bytes already in the file count towards the limit, not just those written since this
    // opening.
    written_ = static_cast<uint64_t>(std::filesystem::file_size(path, error));
    return true;
}

void LayerLog::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void LayerLog::Write(const std::string& line) {
    const int64_t wallMs = win::WallMs();
    const time_t seconds = static_cast<time_t>(wallMs / 1000);
    tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d %02d:%02d:%02d.%03d ", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(wallMs % 1000));
    const std::string text = stamp + line + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ == nullptr) {
        return;
    }
    // With a limit of 100 and 80 bytes written, a 20-byte line still fits, while a 30-byte line
    // empties the file first. A line longer than the limit is still written whole.
    if (maxBytes_ > 0 && written_ + text.size() > maxBytes_) {
        file_ = std::freopen(path_.c_str(), "wb", file_);
        written_ = 0;
        // freopen closes the old stream even when it fails, so the log then stays closed until the
        // next Open.
        if (file_ == nullptr) {
            return;
        }
    }
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
    written_ += text.size();
}

void LayerLog::WriteCall(const std::string& name, const std::vector<std::string>& args) {
    std::string line = name + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        line += (i == 0 ? "" : ", ") + args[i];
    }
    Write(line + ")");
}

std::string LayerLog::Path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_ != nullptr ? path_ : std::string();
}

}  // namespace hub
