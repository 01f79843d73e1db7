// The audio/video service's device-change notice.
#include "Service/AV/AVService.h"

#include "Util/Log.h"

namespace {

constexpr const char* kLogDeviceChange = "deviceId='%s' AVDeviceType=%d  new=%d this=%p";

}  // namespace

void AVService::OnDeviceChange(const char* deviceId, NS_VelkanliveSdk::AVDeviceType type, bool isNew, void* userData) {
    VKLOG_INFO("", kLogDeviceChange, deviceId ? deviceId : "", static_cast<int>(type), isNew ? 1 : 0, userData);
}
