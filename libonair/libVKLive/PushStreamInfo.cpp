// Reading of a publishable stream from the back end's push-stream object.
#include "libVKLive/PushStreamInfo.h"

#include "common/JsonUtil.h"

namespace VKLIVE_INTER {

using VKLIVE_COMMON::JsonGetInt;
using VKLIVE_COMMON::JsonGetString;

void PushStreamInfo::parse(const json_t* obj) {
    platform = JsonGetInt(obj, "platform", 0);
    streamType = JsonGetInt(obj, "streamType", 0);
    streamId = JsonGetInt(obj, "streamId", -1);
    url = JsonGetString(obj, "url");
    streamName = JsonGetString(obj, "streamName");
    realStreamName = JsonGetString(obj, "realStreamName");
    if (platform == 1 || platform > 2) {
        platform = 0;
    }
}

}  // namespace VKLIVE_INTER
