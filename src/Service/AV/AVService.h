// The audio/video service's device-change function, which the session registers with the live-media library.
// The rest of the service (rooms, devices, streams) is built on this class.
//
// Threads: OnDeviceChange runs on one of the library's threads.
#pragma once

#include "vk_sdk/AvSdkByVK.h"

class AVService {
public:
    // A capture or playback device was plugged in (`isNew`) or removed; `userData` is the IAVService module.
    static void OnDeviceChange(const char* deviceId, NS_VelkanliveSdk::AVDeviceType type, bool isNew, void* userData);
};
