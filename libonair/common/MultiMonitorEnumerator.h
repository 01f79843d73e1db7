// Lists the monitors of the desktop (rectangles, primary flag, device name) for the local capture engine's screen
// devices. The list is filled at construction, in enumeration order, at most 63 entries.
//
// Threads: any thread; an object belongs to the thread that made it.
#pragma once

#include <cstdint>
#include <string>

#include "win/Rect.h"

namespace VKLIVE_COMMON {

struct MonitorEntry {
    uintptr_t handle = 0;
    std::string deviceName;  // UTF-8
    win::RECT rect;          // the rectangle the enumeration handed over
    win::RECT rcMonitor;
    win::RECT rcWork;
    int primary = 0;  // 1 for the primary monitor
};

class MultiMonitorEnumerator {
public:
    static constexpr int kCapacity = 64;
    static constexpr int kMaxFilled = 63;

    MultiMonitorEnumerator();
    virtual ~MultiMonitorEnumerator() = default;

    int count = 0;
    MonitorEntry monitors[kCapacity];
};

}  // namespace VKLIVE_COMMON
