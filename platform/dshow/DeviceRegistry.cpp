// The process's synthetic devices, and the machine's beside them.
#include "DeviceRegistry.h"

#include <map>
#include <mutex>

#include "dshow/Guids.h"
#include "dshow/ServerMicrophones.h"
#include "dshow/V4l2Cameras.h"
#include "win/LibraryUnload.h"

namespace dshow {

namespace {

// Keeps the process-wide list of synthetic devices and the watches told when devices come and go.
// Records and watches each have their own mutex, and neither is held while a watch runs or the
// machine's devices are looked up: the entries are copied or swapped out first. An unplugged
// record stays in the list until Clear; Listed merely passes over it.
struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<DeviceRecord>> records;
};

// Never destroyed at exit, where streaming threads may still use it; freed when the library unloads.
Registry& TheRegistry() { return win::LibraryObject<Registry>(); }

// One watch: its lock is held while it runs, so Unwatch waits for a notice under way.
struct WatchSlot {
    std::mutex mutex;
    DeviceRegistry::Watch watch;
};

struct Watches {
    std::mutex mutex;
    // Numbers start at 1 and count up without reuse, so a stale number cannot remove a later
    // watch.
    uint64_t next = 1;
    std::map<uint64_t, std::shared_ptr<WatchSlot>> slots;
};

Watches& TheWatches() { return win::LibraryObject<Watches>(); }

}  // namespace

void DeviceRegistry::Add(std::shared_ptr<DeviceRecord> record) {
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        registry.records.push_back(record);
    }
    // Sent after the registry lock is released, so a slow watch does not block a listing on
    // another thread.
    Notify(*record, true);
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
    // Looked up outside the lock because probing may take time. Any other category yields
    // synthetic devices alone.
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
    std::vector<std::shared_ptr<DeviceRecord>> records;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        // Swapping empties the list in one step and lets the watches run unlocked. Records already
        // unplugged send no second notice.
        records.swap(registry.records);
    }
    for (const auto& record : records) {
        record->Unplug();
    }
}

uint64_t DeviceRegistry::AddWatch(Watch watch) {
    auto slot = std::make_shared<WatchSlot>();
    slot->watch = std::move(watch);
    Watches& watches = TheWatches();
    std::lock_guard lock(watches.mutex);
    const uint64_t id = watches.next++;
    watches.slots[id] = std::move(slot);
    return id;
}

void DeviceRegistry::Unwatch(uint64_t id) {
    std::shared_ptr<WatchSlot> slot;
    {
        Watches& watches = TheWatches();
        std::lock_guard lock(watches.mutex);
        auto it = watches.slots.find(id);
        if (it == watches.slots.end()) {
            return;
        }
        slot = std::move(it->second);
        watches.slots.erase(it);
    }
    // Waits for a running notice to end. A watch must therefore not unwatch itself, as its own
    // thread holds this mutex.
    std::lock_guard lock(slot->mutex);
    slot->watch = nullptr;
}

void DeviceRegistry::Notify(const DeviceRecord& device, bool plugged) {
    std::vector<std::shared_ptr<WatchSlot>> slots;
    {
        Watches& watches = TheWatches();
        std::lock_guard lock(watches.mutex);
        for (const auto& [id, slot] : watches.slots) {
            slots.push_back(slot);
        }
    }
    for (const auto& slot : slots) {
        std::lock_guard lock(slot->mutex);
        // Empty when Unwatch ran after the slots were copied above; the notice is then skipped.
        if (slot->watch) {
            slot->watch(device, plugged);
        }
    }
}

}  // namespace dshow
