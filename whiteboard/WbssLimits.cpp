// The whiteboard's work bounds.
#include "WbssLimits.h"

#include <atomic>
#include <limits>

namespace VKLiveWbss {

namespace {
// Keeps two process-wide bounds in atomics, so getters and setters need no lock. Out-of-range
// input restores the default instead of being clamped: 0 and 3,000,000,000 stroke points both give
// 20,000.
std::atomic<int32_t> g_maxStrokePoints{WbssLimits::kDefaultMaxStrokePoints};
std::atomic<uint64_t> g_maxDrawingsBytes{WbssLimits::kDefaultMaxDrawingsBytes};
}  // namespace

int32_t WbssLimits::MaxStrokePoints() { return g_maxStrokePoints.load(); }

void WbssLimits::SetMaxStrokePoints(int64_t points) {
    // Checked at 64 bits, before the cast could lose high bits.
    const bool valid = points >= 1 && points <= std::numeric_limits<int32_t>::max();
    g_maxStrokePoints = valid ? static_cast<int32_t>(points) : kDefaultMaxStrokePoints;
}

uint64_t WbssLimits::MaxDrawingsBytes() { return g_maxDrawingsBytes.load(); }

void WbssLimits::SetMaxDrawingsBytes(int64_t bytes) {
    g_maxDrawingsBytes = bytes >= 1 ? static_cast<uint64_t>(bytes) : kDefaultMaxDrawingsBytes;
}

}  // namespace VKLiveWbss
