// The machine-device switch and the device layers' diagnostics.
#include "win/MachineDevices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "win/LibraryUnload.h"

namespace win {

namespace {

constexpr char kSwitch[] = "VKLIVE_MACHINE_DEVICES";
constexpr char kOff[] = "0";
// Indexed by the DeviceLogLevel value, so the order must match the enum: kInfo is 0, kWarning is
// 1.
const char* const kLevelNames[] = {"INFO", "WARN"};

struct LogState {
    std::mutex mutex;
    DeviceLogSink sink;
};

LogState& TheLog() { return LibraryObject<LogState>(); }

}  // namespace

bool MachineDevicesEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv(kSwitch);
        // Only the exact text "0" switches the devices off; an unset variable, an empty one or
        // "00" leaves them on.
        return value == nullptr || std::strcmp(value, kOff) != 0;
    }();
    return enabled;
}

DeviceLogSink SetDeviceLogSink(DeviceLogSink sink) {
    LogState& log = TheLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    DeviceLogSink old = std::move(log.sink);
    log.sink = std::move(sink);
    return old;
}

void DeviceLog(DeviceLogLevel level, const std::string& text) {
    DeviceLogSink sink;
    {
        LogState& log = TheLog();
        std::lock_guard<std::mutex> lock(log.mutex);
        // The copy lets the sink run without the lock, so it may itself log or replace the sink. A
        // sink just replaced can therefore still get a call already under way.
        sink = log.sink;
    }
    if (sink) {
        sink(level, text);
        return;
    }
    std::fprintf(stderr, "[device %s] %s\n", kLevelNames[static_cast<int>(level)], text.c_str());
}

}  // namespace win
