// The SDK object's device registry.
#include "libVkLiveSdk/sdkDeviceInfoMgr.h"

#include "libVkLiveSdk/VelkanLiveInternal.h"
#include "util/OnairLog.h"

// Keeps a list of shared device records per kind and answers lookups by identifier or handle.
// ListIndex maps the public kind values to array slots, and a kind without a slot finds nothing
// and changes nothing. updateDevices rebuilds one list while reusing matching records. getDevices
// and getDeviceInfo copy values out, whereas the find methods share ownership, so a record can
// outlive its place in a list.
#define LOG_DESTROY_START "sdkDeviceInfoMgr::~sdkDeviceInfoMgr()1"
#define LOG_DESTROY_DONE "sdkDeviceInfoMgr::~sdkDeviceInfoMgr()2"

namespace NS_VelkanliveSdk {

namespace {

// The order decides which record wins when one identifier occurs under several kinds: listed under
// 2 and 4, it resolves to the one of kind 2.
constexpr int kSearchOrder[] = {1, 2, 4, 8, 16};

}  // namespace

sdkDeviceInfoMgr::~sdkDeviceInfoMgr() {
    ONAIR_LOGI(LOG_DESTROY_START);
    {
        std::lock_guard<std::mutex> lock(lock_);
        // This drops only the registry's references; records still held elsewhere live on.
        for (auto& list : lists_) list.clear();
    }
    ONAIR_LOGI(LOG_DESTROY_DONE);
}

int sdkDeviceInfoMgr::ListIndex(int kind) {
    switch (kind) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 4:
            return 2;
        case 8:
            return 3;
        case 16:
            return 4;
        default:
            return -1;
    }
}

int sdkDeviceInfoMgr::updateDevices(int kind, const std::vector<DeviceInfo>& devices) {
    const int index = ListIndex(kind);
    if (index < 0) return 0;
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<std::shared_ptr<DeviceInfoEx>>& current = lists_[index];
    // The new list is built beside the old one because matching still needs the old records. With
    // A and B listed, an update to B and C keeps B's record, creates one for C and lets A's go.
    std::vector<std::shared_ptr<DeviceInfoEx>> next;
    next.reserve(devices.size());
    for (const DeviceInfo& info : devices) {
        std::shared_ptr<DeviceInfoEx> kept;
        for (const auto& record : current) {
            // Both values must match, so a known identifier with a new handle gets a fresh record.
            // A kept record is not refilled from info.
            if (record->identifier == info.id && record->handle == info.numId) {
                kept = record;
                break;
            }
        }
        if (kept == nullptr) {
            kept = std::make_shared<DeviceInfoEx>();
            VelkanLiveInternal::fromDeviceInfo(kept.get(), info);
        }
        next.push_back(std::move(kept));
    }
    current.swap(next);
    return 0;
}

int sdkDeviceInfoMgr::getDevices(int kind, DeviceInfo* out, int capacity) {
    const int index = ListIndex(kind);
    if (index < 0) return kNoList;
    std::lock_guard<std::mutex> lock(lock_);
    int written = 0;
    for (const auto& record : lists_[index]) {
        // Checked before each write, so a zero capacity or a null array gives 0.
        if (written >= capacity || out == nullptr) break;
        VelkanLiveInternal::toDeviceInfo(record.get(), &out[written]);
        ++written;
    }
    return written;
}

// The caller must hold lock_. The mutex is not recursive, so this helper must not lock it again.
std::shared_ptr<DeviceInfoEx> sdkDeviceInfoMgr::findLocked(int kind, const std::string& identifier) {
    const int index = ListIndex(kind);
    if (index < 0) return nullptr;
    for (const auto& record : lists_[index]) {
        if (record->identifier == identifier) return record;
    }
    return nullptr;
}

bool sdkDeviceInfoMgr::getDeviceInfo(const std::string& identifier, DeviceInfo* out) {
    std::shared_ptr<DeviceInfoEx> record = findByIdentifier(identifier);
    if (record == nullptr || out == nullptr) return false;
    // The shared pointer keeps the record alive for this copy even if an update has meanwhile
    // removed it from its list.
    VelkanLiveInternal::toDeviceInfo(record.get(), out);
    return true;
}

std::shared_ptr<DeviceInfoEx> sdkDeviceInfoMgr::findByIdentifier(const std::string& identifier) {
    // One lock spans the search of all kinds, so no update can slip in between two lists.
    std::lock_guard<std::mutex> lock(lock_);
    for (int kind : kSearchOrder) {
        std::shared_ptr<DeviceInfoEx> record = findLocked(kind, identifier);
        if (record != nullptr) return record;
    }
    return nullptr;
}

std::shared_ptr<DeviceInfoEx> sdkDeviceInfoMgr::findInKind(int kind, const std::string& identifier) {
    std::lock_guard<std::mutex> lock(lock_);
    return findLocked(kind, identifier);
}

std::shared_ptr<DeviceInfoEx> sdkDeviceInfoMgr::findInKindByHandle(int kind, intptr_t handle) {
    const int index = ListIndex(kind);
    if (index < 0) return nullptr;
    std::lock_guard<std::mutex> lock(lock_);
    for (const auto& record : lists_[index]) {
        if (record->handle == handle) return record;
    }
    return nullptr;
}

}  // namespace NS_VelkanliveSdk
