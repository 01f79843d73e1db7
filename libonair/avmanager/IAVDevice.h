// Opens and closes the local engine's capture devices, lists them and reports cameras and microphones coming and going.
#pragma once

#include <util/config-file.h>

#include <memory>
#include <string>
#include <vector>

#include "avmanager/AVDeviceEntry.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

namespace avmanager {

// (device identifier, kind code, inserted: 1 plugged in, 0 pulled out, user data); runs on the watcher thread.
using DeviceChangeCallback = void (*)(const char* deviceId, int kind, int inserted, void* userData);

class IAVDevice {
public:
    virtual ~IAVDevice() = default;
    // Stops the device-change watcher.
    virtual void UnInit() = 0;
    // A new open device from the open parameters (kind, identifier, window and screen values), or null.
    virtual std::unique_ptr<AVDeviceEntry> createDevice(const AVDeviceEntry& params, config_t* profile) = 0;
    // Releases the device's source and, unless its partner shares it, its context; the caller deletes the record.
    virtual void destroyDevice(AVDeviceEntry* device) = 0;
    // The devices of a kind (the list is cleared first): 0 when the list is usable, -1 otherwise.
    virtual int enumDevices(int kind, std::vector<NS_VelkanliveSdk::DeviceInfo>* list) = 0;
    // 0 with `info` filled when an earlier enumeration listed the identifier and it is still there, else -1.
    virtual int findDevice(const std::string& identifier, NS_VelkanliveSdk::DeviceInfo* info) = 0;
    // Starts the watcher on first use; replaces the callback and its user data.
    virtual void watchDeviceChange(DeviceChangeCallback callback, void* userData) = 0;
};

}  // namespace avmanager
