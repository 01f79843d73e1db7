// A stream the live back end granted for pushing (one element of the stream application's push list).
//
// Threads: plain value, returned by value in lists; read on the reply's thread.
#pragma once

#include <jansson.h>

#include <cstdint>
#include <string>

namespace NS_VelkanliveSdk {

struct RequestStreamInfo {
    std::string url;  // the RTMP push address
    std::string streamName;
    uint32_t streamId = 0;
    int streamType = 0;  // stream type code
    int di = 0;          // the reply's direction
    int encrypt = 0;     // the reply's encryption value

    // Reads "url", "streamType", "streamName" and "streamId" of one push-list element (missing or mistyped: "" or
    // 0; an element that is no object gives them all) and takes `direction` as its direction.
    void read(const json_t* item, int direction);
};

}  // namespace NS_VelkanliveSdk
