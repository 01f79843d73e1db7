// A device record of the Zego adapter's book: its ids and its open state.
#include "liveMerge/impl_zego/DEVICE_INFO.h"

#include "common/ObsExt.h"
#include "util/StringUtils.h"

namespace VKLiveMergeInter {

void DEVICE_INFO::SetDevice(const std::string& vendorDeviceId) {
    const uint32_t unique = obs_get_unique();
    if (numericId == 0) {
        numericId = unique;
    }
    id = vklive::md5Hex(std::to_string(unique));
    deviceId = vendorDeviceId;
}

bool DEVICE_INFO::IsOpen() const { return openState_.load() == 1; }

void DEVICE_INFO::SetOpen() { openState_.exchange(1); }

void DEVICE_INFO::SetClosed() { openState_.exchange(0); }

}  // namespace VKLiveMergeInter
