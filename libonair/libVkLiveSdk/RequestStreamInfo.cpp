// Reading one element of the back end's push-stream lists.
#include "libVkLiveSdk/RequestStreamInfo.h"

#include "common/JsonUtil.h"

namespace NS_VelkanliveSdk {

void RequestStreamInfo::read(const json_t* item, int direction) {
    url = VKLIVE_COMMON::JsonGetString(item, "url");
    streamType = VKLIVE_COMMON::JsonGetInt(item, "streamType", 0);
    streamName = VKLIVE_COMMON::JsonGetString(item, "streamName");
    streamId = static_cast<uint32_t>(VKLIVE_COMMON::JsonGetInt(item, "streamId", 0));
    di = direction;
}

}  // namespace NS_VelkanliveSdk
