// The process's synthetic devices, and the machine's beside them.
#include "DeviceRegistry.h"

#include <mutex>

#include "dshow/Guids.h"
#include "dshow/ServerMicrophones.h"
#include "dshow/V4l2Cameras.h"
#include "win/LibraryUnload.h"

namespace dshow {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<DeviceRecord>> records;
};

// Never destroyed at exit, where streaming threads may still use it; freed when the library unloads.
Registry& TheRegistry() { return win::LibraryObject<Registry>(); }

}  // namespace

void DeviceRegistry::Add(std::shared_ptr<DeviceRecord> record) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.records.push_back(std::move(record));
}

std::vector<std::shared_ptr<DeviceRecord>> DeviceRegistry::Listed(const GUID& category) {
    std::vector<std::shared_ptr<DeviceRecord>> listed;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        for (const auto& record : registry.records) {
            if (record->Listed().category == category && record->Plugged()) {
                listed.push_back(record);
            }
        }
    }
    std::vector<std::shared_ptr<DeviceRecord>> machine;
    if (category == CLSID_VideoInputDeviceCategory) {
        machine = V4l2Cameras::Listed();
    } else if (category == CLSID_AudioInputDeviceCategory) {
        machine = ServerMicrophones::Listed();
    }
    listed.insert(listed.end(), machine.begin(), machine.end());
    return listed;
}

void DeviceRegistry::Clear() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    for (const auto& record : registry.records) {
        record->Unplug();
    }
    registry.records.clear();
}

}  // namespace dshow
