// The link record's construction line.
#include "libVkLiveSdk/StreamDeviceInfo.h"

#include "util/OnairLog.h"

#define LOG_CREATED "StreamDeviceInfo:%p"

namespace NS_VelkanliveSdk {

StreamDeviceInfo::StreamDeviceInfo() { ONAIR_LOGI(LOG_CREATED, static_cast<void*>(this)); }

}  // namespace NS_VelkanliveSdk
