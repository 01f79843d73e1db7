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

namespace NS_VelkanliveSdk {

// Device kinds of device-change notices (bits).
enum AVDeviceType : int32_t {
    AV_DEVICE_NONE = 0,
    AV_DEVICE_MICROPHONE = 1,
    AV_DEVICE_SPEAKER = 2,
    AV_DEVICE_CAMERA = 4,
    AV_DEVICE_SCREEN = 8,
    AV_DEVICE_WINDOW = 16,
    AV_DEVICE_MEDIA = 32,
};

// (code, text): code 0 is success. The text may be null.
using SdkCompletion = std::function<void(int, const char*)>;
using DeviceChangeFn = void (*)(const char* deviceId, AVDeviceType type, bool isNew, void* userData);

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
