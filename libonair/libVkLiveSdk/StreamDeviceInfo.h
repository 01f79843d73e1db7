// The SDK object's link of one device to at most one stream, with the marks of what was set up for the push.
//
// Threads: shared by shared pointer in the SDK object's link list, which the object guards with its own lock; the
// flags are atomic so frame threads can test them without that lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "libVkLiveSdk/DeviceInfoEx.h"
#include "libVkLiveSdk/StreamInfoEx.h"

namespace NS_VelkanliveSdk {

struct StreamDeviceInfo {
    enum Flags : uint32_t { kAudioParam = 0x1, kVideoParam = 0x2, kOpDoing = 0x4 };

    StreamDeviceInfo();  // logs its address
    StreamDeviceInfo(const StreamDeviceInfo&) = delete;
    StreamDeviceInfo& operator=(const StreamDeviceInfo&) = delete;

    void* owner = nullptr;  // not read
    std::atomic<uint32_t> flags{0};
    std::shared_ptr<DeviceInfoEx> device;
    std::shared_ptr<StreamInfoEx> stream;
    int videoWidth = 0;
    int videoHeight = 0;
    // What the core library last reported for the capture of the link's stream (frame rate, kbit/s) and whether it
    // reported anything; the next push of the link starts from these figures.
    std::atomic<double> captureFps{0.0};
    std::atomic<double> captureKbps{0.0};
    std::atomic<bool> hasCaptureFigures{false};
};

}  // namespace NS_VelkanliveSdk
