// The whiteboard's work bounds, process-wide: how many points one stroke may hold, how large a drawings save file may
// be, and how many page entries a "storage.json" may list. The client sets the first two through the file service's
// parameters (DocNetwork::kParamMaxStrokePoints, kParamMaxDrawingsBytes); files beyond a bound are refused whole.
//
// Threads: any thread (atomic values).
#pragma once

#include <cstddef>
#include <cstdint>

namespace VKLiveWbss {

class WbssLimits {
public:
    static constexpr int32_t kDefaultMaxStrokePoints = 20'000;
    static constexpr uint64_t kDefaultMaxDrawingsBytes = uint64_t{64} << 20;
    static constexpr size_t kMaxStorageEntries = 10'000;

    // Points one stroke holds at most: the save-file reader refuses a stroke with more, the pen stops adding.
    static int32_t MaxStrokePoints();
    // A value of 1 or more replaces the bound; anything else restores the default.
    static void SetMaxStrokePoints(int64_t points);
    // Bytes a drawings save file may have; a larger file is not read.
    static uint64_t MaxDrawingsBytes();
    static void SetMaxDrawingsBytes(int64_t bytes);
};

}  // namespace VKLiveWbss
