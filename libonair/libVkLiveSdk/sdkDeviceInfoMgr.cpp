// The SDK object's device registry.
#include "libVkLiveSdk/sdkDeviceInfoMgr.h"

#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

sdkDeviceInfoMgr::~sdkDeviceInfoMgr() {
    ONAIR_LOGI("sdkDeviceInfoMgr::~sdkDeviceInfoMgr()1");
    {
        std::lock_guard<std::mutex> lock(lock_);
        for (auto& list : lists_) list.clear();
    }
    ONAIR_LOGI("sdkDeviceInfoMgr::~sdkDeviceInfoMgr()2");
}

}  // namespace NS_VelkanliveSdk
