// The local engine's device kinds and device record: what the device manager asks to open (kind, identifier, window
// and screen values) and what AVDevice::createDevice adds (the capture source, the private core context and its core
// data, the borrowed profile). The raw-frame handles borrow the record while the device is open.
//
// Threads: the device manager's thread writes a record; the handles' threads read it while the device is open.
#pragma once

#include <util/config-file.h>

#include <cstdint>
#include <memory>
#include <string>

#include "avmanager/ISource.h"
#include "common/CoreContext.h"

namespace avmanager {

// Device kinds, one bit each.
enum AVDeviceKind : int {
    kDeviceNone = 0,
    kDeviceMicrophone = 1,
    kDeviceSpeaker = 2,
    kDeviceCamera = 4,
    kDeviceScreen = 8,
    kDeviceWindow = 16,
    kDeviceMedia = 32,
};

// The name the device manager logs a kind under: "mic", "speaker", "camera", "screen", "windows", "media" or "unknow".
inline const char* DeviceKindName(int kind) {
    switch (kind) {
        case kDeviceMicrophone:
            return "mic";
        case kDeviceSpeaker:
            return "speaker";
        case kDeviceCamera:
            return "camera";
        case kDeviceScreen:
            return "screen";
        case kDeviceWindow:
            return "windows";
        case kDeviceMedia:
            return "media";
        default:
            return "unknow";
    }
}

struct AVDeviceEntry {
    int kind = kDeviceNone;
    std::string identifier;    // device id (microphone, speaker, camera), file path (media file), empty otherwise
    intptr_t window = 0;       // a window device's handle
    int screen[4] = {};        // crop values left, top, right, bottom of a screen device
    int windowValues[2] = {};  // frame rate and capture style of a window device

    std::unique_ptr<ISource> source;                 // owned while the device is open
    std::shared_ptr<obs_func::CoreContext> context;  // shared by the microphone and the speaker
    config_t* profile = nullptr;                     // borrowed from the device manager
    obs_func::CoreData* core = nullptr;              // the context's core data
};

}  // namespace avmanager
