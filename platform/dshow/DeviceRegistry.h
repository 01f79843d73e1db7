// The synthetic devices of the process, in the order tests added them, as the system device enumerator lists them.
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
    // The plugged devices of a category, in order.
    static std::vector<std::shared_ptr<DeviceRecord>> Listed(const GUID& category);
    static void Clear();
};

}  // namespace dshow
