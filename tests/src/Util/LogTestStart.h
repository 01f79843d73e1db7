// Starts the client log once per test process, into a private temporary folder removed at exit, and reads back
// the records glog wrote there. Every log test shares the one start, as glog starts only once per process.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Util/Log.h"

namespace logtest {

inline const std::string& StartClientLogOnce() {
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vk_log.XXXXXX";  // made with mode 0700
        char* made = mkdtemp(pattern.data());
        std::string folder = made ? made : "";
        if (!InitClientLog(folder)) return ClientLogDir();  // someone started it before: use theirs
        static std::string toRemove = folder;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(toRemove, ec);
        });
        return folder;
    }();
    return dir;
}

struct Record {
    std::string file;  // base name as glog writes it
    int line = 0;
    std::string body;  // the text after "] ", without the newline glog adds
};

// Every record of the regular (non-link) files in the log folder, in file order.
inline std::vector<Record> ReadRecords(const std::string& dir) {
    std::vector<Record> records;
    static const std::regex head(R"(^I\d{8} \d\d:\d\d:\d\d\.\d{6} +\d+ ([^ :]+):(\d+)\] )");
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::string text = all.str();
        size_t pos = 0;
        Record* current = nullptr;
        while (pos < text.size()) {
            size_t nl = text.find('\n', pos);
            std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            pos = nl == std::string::npos ? text.size() : nl + 1;
            std::smatch m;
            if (std::regex_search(line, m, head)) {
                records.push_back({m[1].str(), std::stoi(m[2].str()), line.substr(m[0].length())});
                current = &records.back();
            } else if (current) {
                current->body += "\n" + line;  // a line break inside the body
            }
        }
    }
    // glog adds no newline to a body that ends with one, so a body ending in CR lost its LF to the line split.
    for (Record& r : records) {
        if (!r.body.empty() && r.body.back() == '\r') r.body += '\n';
    }
    return records;
}

}  // namespace logtest
