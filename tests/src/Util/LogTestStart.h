// Starts the client log once per test process, into a private temporary folder removed at exit, and reads back
// the records glog wrote there. Every log test shares the one start, as glog starts only once per process.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Util/Log.h"
#include "support/ClientLogFile.h"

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

using Record = vktest::ClientLogFile::Record;

// Every record of the regular (non-link) files in the log folder, in file order.
inline std::vector<Record> ReadRecords(const std::string& dir) { return vktest::ClientLogFile::Records(dir); }

}  // namespace logtest
