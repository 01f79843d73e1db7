// A stream the live back end granted for pushing (one element of the stream application's push list).
//
// Threads: plain value, returned by value in lists.
#pragma once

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
};

}  // namespace NS_VelkanliveSdk
