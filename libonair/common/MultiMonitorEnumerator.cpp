// Lists the monitors of the desktop from the win layer's display information.
#include "common/MultiMonitorEnumerator.h"

#include "util/OnairLog.h"
#include "win/Display.h"

namespace VKLIVE_COMMON {

// Walks the win layer's monitor list once, logs what it finds and copies handle, rectangles,
// primary flag and name into the fixed array. Only the first count entries are filled; those after
// them keep their defaults.
MultiMonitorEnumerator::MultiMonitorEnumerator() {
    for (const win::MonitorInfo& info : win::GetMonitors()) {
        const win::RECT& r = info.monitorRect;
        ONAIR_LOGI("%p (l=%d t=%d r=%d b=%d)\n", reinterpret_cast<void*>(info.handle), static_cast<int>(r.left),
                   static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom));
        const win::RECT& w = info.workRect;
        ONAIR_LOGI("%p [%s] %s rcMonitor(l=%d t=%d r=%d b=%d) rcWork(l=%d t=%d r=%d b=%d)\n",
                   reinterpret_cast<void*>(info.handle), info.deviceName.c_str(), info.primary ? "Primary" : "Slave",
                   static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                   static_cast<int>(r.bottom), static_cast<int>(w.left), static_cast<int>(w.top),
                   static_cast<int>(w.right), static_cast<int>(w.bottom));
        // Tested after the logging, so with 64 monitors the last one is logged but not stored. The
        // loop ends there with count at 63, one below the array's capacity.
        if (count >= kMaxFilled) break;
        MonitorEntry& entry = monitors[count++];
        entry.handle = info.handle;
        entry.rect = info.monitorRect;
        entry.rcMonitor = info.monitorRect;
        entry.rcWork = info.workRect;
        entry.primary = info.primary ? 1 : 0;
        entry.deviceName = info.deviceName;
    }
}

}  // namespace VKLIVE_COMMON
