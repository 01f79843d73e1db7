// The client's one adapter onto the live-media library. The process-wide object exists before main and is never
// deleted; GetAvSdkByVK answers it. Until the library adapter lands, the object is a scripted double
// (AvSdkByVKDouble.h).
//
// Threads: any thread may call; completions of initSdk and unInitSdk run once, on one of the SDK's own threads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "libVkLiveSdk/IVKLivePlayer.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace NS_VelkanliveSdk {

// The SDK's device-change function type, under the adapter's name.
using DeviceChangeFn = DeviceChangeCallback;

class AvSdkByVK {
public:
    virtual ~AvSdkByVK() = default;

    virtual int SetEnvMode(int env) = 0;
    virtual int SetLogPath(const std::string& folder) = 0;
    virtual int SetLogLevel(int level) = 0;
    virtual int SetJoinLiveInfo(const std::string& info) = 0;
    virtual int SetIMSDK(const std::string& imToken, const std::string& businessNo, const std::string& accountType,
                         const std::string& imAppId) = 0;
    // Starts the library; `done` runs once, on an SDK thread.
    virtual void initSdk(const std::string& appId, const std::string& userId, const std::string& liveToken,
                         const std::string& accountType, SdkCompletion done) = 0;
    // Clears the device-change callback, then stops the library; `done` runs once, on an SDK thread.
    virtual void unInitSdk(SdkCompletion done) = 0;
    virtual void SetDeviceChangeCallback(DeviceChangeFn fn, void* userData) = 0;
    virtual IVKLivePlayer* CreateMediaPlayer() = 0;
    virtual void DestroyMediaPlayer(IVKLivePlayer* player) = 0;
};

// The process-wide adapter; never null while the program runs.
AvSdkByVK* GetAvSdkByVK();

}  // namespace NS_VelkanliveSdk
