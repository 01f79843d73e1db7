// The library's additions to the libobs interface: unique numbers and the SDK log level.
#include "common/ObsExt.h"

#include <atomic>

namespace {

std::atomic<uint32_t> g_unique{0};
std::atomic<int> g_logLevel{300};  // INFO until the SDK sets another level

}  // namespace

extern "C" uint32_t obs_get_unique(void) {
    for (;;) {
        uint32_t value = g_unique.fetch_add(1, std::memory_order_relaxed) + 1;
        if (value != 0)  // skip 0 after a wrap
            return value;
    }
}

extern "C" int _setLogLevel(int level) {
    g_logLevel.store(level, std::memory_order_relaxed);
    return 0;
}

extern "C" int _getLogLevel(void) { return g_logLevel.load(std::memory_order_relaxed); }
