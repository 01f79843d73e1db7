// The SDK object's IM, join-live, publishing, playing, statistics and recording operations on both roads, the IM
// receivers of both roads, and the room engine's stream and merge-type reports to the client.
#include <cstring>
#include <string_view>

#include "libVKLive_qb/impl/CVKLiveQb.h"

namespace NS_VelkanliveSdk {

// ---------------------------------------------------------------------------------------------------------------
// The device buffer of the room engine's publishing

int CVKLiveQb::SplitDeviceIds(const char* deviceIds, int count, DeviceBuffer& buffer) {
    std::memset(buffer, 0, sizeof buffer);
    if (deviceIds == nullptr || count <= 0) return 0;
    int copied = 0;
    std::string_view rest(deviceIds);
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string_view id = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (id.empty()) continue;
        if (copied == kDeviceSlots || id.size() >= static_cast<size_t>(kDeviceSlotSize)) {
            std::memset(buffer, 0, sizeof buffer);
            return -1;
        }
        std::memcpy(buffer[copied], id.data(), id.size());
        ++copied;
    }
    return copied;
}

}  // namespace NS_VelkanliveSdk
