// One stream of the push start and pause reports, the record both back-end clients hand to the report bodies (the
// room engine names it PushStreamArg, the SDK facade PushStreamItem).
//
// Threads: plain value, copied into the requests that use it.
#pragma once

#include <string>

namespace liveapi {

struct PushEntry {
    std::string streamName;
    std::string msid;    // the vendor's stream information text; sent only where the body style asks for it
    int action = 0;      // sent by the pause report only
    int streamType = 0;  // stream type code
    int videoWidth = 0;
    int videoHeight = 0;
    int audio = 0;
    int mp = 0;
    int reserved = 0;  // not sent
    int tag = 0;
    int rate = 0;
    int vfps = 0;
    int afps = 0;
};

}  // namespace liveapi
