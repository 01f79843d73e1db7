// The devices the system device enumerator lists: the process's synthetic devices, in the order tests added them,
// then the machine's cameras (dshow/V4l2Cameras.h) and microphones (dshow/ServerMicrophones.h); and the watches told
// when a device is plugged or unplugged, as the system's device notifications tell a program.
//
// A watch hears of every synthetic device a test adds (plugged) and of every device, synthetic or the machine's, that
// goes away (unplugged): a test's unplug, a machine's camera whose stream fails as an unplugged one's does, a device a
// listing no longer finds, and every synthetic device when the layer is reset.
// Not provided: plug notices of the machine's devices (a camera plugged in shows in the next listing).
//
// Threads: every function is safe from any thread. A watch runs on the thread that plugs or unplugs the device (a
// test's, a streaming thread, a listing's), one notice at a time per watch and never after Unwatch has returned; it
// must not plug, unplug or list devices itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dshow/DeviceRecord.h"

namespace dshow {

class DeviceRegistry {
public:
    static void Add(std::shared_ptr<DeviceRecord> record);
    // The plugged devices of a category, in order (the machine's listing may take up to its probe limit).
    static std::vector<std::shared_ptr<DeviceRecord>> Listed(const GUID& category);
    static void Clear();

    using Watch = std::function<void(const DeviceRecord& device, bool plugged)>;
    // Answers the watch's number for Unwatch.
    static uint64_t AddWatch(Watch watch);
    static void Unwatch(uint64_t id);
    // Tells every watch (DeviceRecord's unplug and Add call it).
    static void Notify(const DeviceRecord& device, bool plugged);
};

}  // namespace dshow
