// A stream this client may publish, as the room engine reads it from the back end's push-stream objects.
//
// Threads: built and parsed by one thread, then shared through its CStream; the publish path owns the fields it sets.
#pragma once

#include <jansson.h>

#include <cstdint>
#include <string>

namespace VKLIVE_INTER {

struct PushStreamInfo {
    explicit PushStreamInfo(int32_t encryptValue = 0) : encrypt(encryptValue) {}

    int32_t platform = 0;
    int32_t streamType = 0;
    int32_t streamId = -1;
    std::string url;  // the publish address
    std::string streamName;
    std::string realStreamName;
    std::string publishResult;  // set when the publish result arrives
    int32_t videoWidth = -1;
    int32_t videoHeight = -1;
    int32_t encrypt = 0;  // the reply's "encrypt", given at construction

    // Reads platform, streamType, streamId, url, streamName and realStreamName; a platform of 1 or above 2 becomes 0.
    void parse(const json_t* obj);
};

}  // namespace VKLIVE_INTER
