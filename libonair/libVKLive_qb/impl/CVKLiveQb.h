// The SDK object the client program receives: VelkanLiveSDK::getInstance hands out the one CVKLiveQb of the process.
// It is the room engine's subclass of the core-library engine; until the room engine routes operations through it,
// every operation runs the core-library engine's implementation.
//
// Threads: as VelkanLiveSDKImpl. The process's object is created on the first getInstance, from any thread, and lives
// until the process exits.
#pragma once

#include "libVkLiveSdk/VelkanLiveSDKImpl.h"

namespace NS_VelkanliveSdk {

class CVKLiveQb : public VelkanLiveSDKImpl {
public:
    CVKLiveQb() = default;
    // Stops the join worker before this class's part goes: the worker calls the object's virtual functions.
    ~CVKLiveQb() override;
    CVKLiveQb(const CVKLiveQb&) = delete;
    CVKLiveQb& operator=(const CVKLiveQb&) = delete;

    // Logs "CVKLiveQb::Release()" and releases the core-library engine; the object stays.
    int Release() override;
};

}  // namespace NS_VelkanliveSdk
