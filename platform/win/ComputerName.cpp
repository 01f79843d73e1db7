// The computer's name from gethostname, or the value a test set.
#include "win/ComputerName.h"

#include <limits.h>
#include <unistd.h>

#include <mutex>

namespace win {

namespace {

std::mutex g_mutex;
std::string g_override;

}  // namespace

std::string GetComputerName(size_t maxBytes) {
    std::string name;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        name = g_override;
    }
    if (name.empty()) {
        char buf[HOST_NAME_MAX + 1] = {};
        if (gethostname(buf, sizeof(buf) - 1) != 0) {
            return std::string();
        }
        name = buf;
    }
    if (name.size() > maxBytes) {
        name.resize(maxBytes);
    }
    return name;
}

namespace test {

void SetComputerName(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_override = name;
}

}  // namespace test

}  // namespace win
