// The SDK object's device registry: the device records of each public device kind (1 microphone, 2 speaker,
// 4 camera, 8 screen, 16 window), one list per kind.
//
// Threads: any thread; the registry's lock guards its lists.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "libVkLiveSdk/DeviceInfoEx.h"

namespace NS_VelkanliveSdk {

class sdkDeviceInfoMgr {
public:
    static constexpr size_t kListCount = 7;  // lists 0-4 are used: microphone, speaker, camera, screen, window

    sdkDeviceInfoMgr() = default;
    virtual ~sdkDeviceInfoMgr();
    sdkDeviceInfoMgr(const sdkDeviceInfoMgr&) = delete;
    sdkDeviceInfoMgr& operator=(const sdkDeviceInfoMgr&) = delete;

protected:
    std::mutex lock_;
    std::array<std::vector<std::shared_ptr<DeviceInfoEx>>, kListCount> lists_;
};

}  // namespace NS_VelkanliveSdk
