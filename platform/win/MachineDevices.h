// What the device layers (cameras, the sound server) share about the machine's own devices: whether they reach them
// at all, and where their diagnostics go.
//
// The layers list the machine's devices beside the synthetic ones that tests add, unless the environment holds
// VKLIVE_MACHINE_DEVICES=0: the test runs set it, so that no test depends on the machine it runs on (a test that
// wants a device of its own points the layer at it through the layer's test controls). Diagnostics (a device left
// out, a sound server that cannot be reached) go to the sink the program sets, by default to stderr.
//
// Threads: every function is safe from any thread. The sink is called on the thread that logs, never under a lock
// of the layer's.
#pragma once

#include <functional>
#include <string>

namespace win {

// Read once per process.
bool MachineDevicesEnabled();

enum class DeviceLogLevel { kInfo, kWarning };
using DeviceLogSink = std::function<void(DeviceLogLevel, const std::string&)>;

// Replaces the sink (an empty function restores stderr); answers the previous one.
DeviceLogSink SetDeviceLogSink(DeviceLogSink sink);
void DeviceLog(DeviceLogLevel level, const std::string& text);

}  // namespace win
