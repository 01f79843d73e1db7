// The LiveRoom SDK's callback interfaces of live events and devices. Every operation has an empty body. Registered
// with ZEGO::LIVEROOM::SetLiveEventCallback and SetDeviceStateCallback (null unregisters).
//
// Threads: the SDK's event thread, in event order; never the caller's thread. Pointers are valid during the call.
#pragma once

#include "zego/ZegoTypes.h"

namespace ZEGO {
namespace AV {

class IZegoLiveEventCallback {
public:
    virtual ~IZegoLiveEventCallback() = default;

    virtual void OnAVKitEvent(int /*event*/) {}
};

class IZegoDeviceStateCallback {
public:
    virtual ~IZegoDeviceStateCallback() = default;

    virtual void OnAudioDeviceStateChanged(AudioDeviceType /*type*/, DeviceInfo* /*device*/, DeviceState /*state*/) {}
    virtual void OnVideoDeviceStateChanged(DeviceInfo* /*device*/, DeviceState /*state*/) {}
    virtual void OnDeviceError(const char* /*deviceName*/, int /*errorCode*/) {}
};

}  // namespace AV
}  // namespace ZEGO
