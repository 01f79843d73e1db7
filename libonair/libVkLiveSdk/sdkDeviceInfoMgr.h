// The SDK object's device registry: the device records of each public device kind (1 microphone, 2 speaker,
// 4 camera, 8 screen, 16 window), one list per kind. A record keeps its numeric id and links across updates while its
// device stays listed.
//
// Threads: any thread; the registry's lock guards its lists and is held for each whole operation.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libVkLiveSdk/DeviceInfoEx.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace NS_VelkanliveSdk {

class sdkDeviceInfoMgr {
public:
    static constexpr size_t kListCount = 7;  // lists 0-4 are used: microphone, speaker, camera, screen, window
    // What getDevices answers for a kind without a list.
    static constexpr int kNoList = 8000;

    sdkDeviceInfoMgr() = default;
    virtual ~sdkDeviceInfoMgr();
    sdkDeviceInfoMgr(const sdkDeviceInfoMgr&) = delete;
    sdkDeviceInfoMgr& operator=(const sdkDeviceInfoMgr&) = delete;

    // Replaces the kind's list by the enumerated devices: a listed device whose record exists (same identifier and
    // handle) keeps it, a new one gets a new record. 0; nothing for a kind without a list.
    int updateDevices(int kind, const std::vector<DeviceInfo>& devices);
    // Writes at most `capacity` records of the kind into `out`; their number, or kNoList.
    int getDevices(int kind, DeviceInfo* out, int capacity);
    // The first record with the identifier in the kinds 1, 2, 4, 8, 16, copied; false when none.
    bool getDeviceInfo(const std::string& identifier, DeviceInfo* out);
    std::shared_ptr<DeviceInfoEx> findByIdentifier(const std::string& identifier);
    std::shared_ptr<DeviceInfoEx> findInKind(int kind, const std::string& identifier);
    std::shared_ptr<DeviceInfoEx> findInKindByHandle(int kind, intptr_t handle);

    // The list index of a public kind, or -1.
    static int ListIndex(int kind);

private:
    std::shared_ptr<DeviceInfoEx> findLocked(int kind, const std::string& identifier);

    std::mutex lock_;
    std::array<std::vector<std::shared_ptr<DeviceInfoEx>>, kListCount> lists_;
};

}  // namespace NS_VelkanliveSdk
