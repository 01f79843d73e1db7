// The devices the system device enumerator lists: the process's synthetic devices, in the order tests added them,
// then the machine's cameras (dshow/V4l2Cameras.h) and microphones (dshow/ServerMicrophones.h).
//
// Threads: every function is safe from any thread.
#pragma once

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
};

}  // namespace dshow
