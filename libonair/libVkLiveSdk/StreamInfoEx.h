// The SDK object's record of one stream the back end assigned: the back end's fields, the SDK's key of the push, the
// numeric ids of the devices that use it and its push marks.
//
// Threads: shared by shared pointer; the device-id list has its own lock and the marks are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace NS_VelkanliveSdk {

struct StreamInfoEx {
    enum Flags : uint32_t { kDoUsing = 0x1, kUsed = 0x2 };

    virtual ~StreamInfoEx() = default;

    std::string url;
    std::string streamName;
    int streamId = 0;
    int streamType = 0;
    int di_v2 = 0;
    std::string streamKey;  // the SDK's key of the push
    std::string extraText;  // kept by the SDK object
    int extraValue1 = 0;
    int extraValue2 = 0;
    std::mutex devicesLock;
    std::vector<uint32_t> deviceIds;  // numeric ids of the devices using the stream
    std::atomic<uint32_t> flags{0};
    // Set by the push pipeline.
    int encrypt = 0;                    // the back end's encryption value
    std::string streamNameDigest;       // md5Hex of the stream name, once the back end confirmed the push
    uint32_t pushedKinds = 0;           // the kind bits of the devices pushed on the stream
    int micLinkMark = -1;               // the mic-link number the publish carried
    std::atomic<bool> coreRoad{false};  // published through the core library (else the local engine)
};

}  // namespace NS_VelkanliveSdk
