// The Zego adapter's external capture factory of the auxiliary channel: the vendor makes and destroys capture
// devices through it, and the adapter's producers push frames into the device it made last.
//
// Threads: any thread. One lock guards the device pointer; a push holds it, so the vendor's destroy of that device
// waits for a push under way.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "liveMerge/impl_zego/ZegoExternalCaptureDevice.h"
#include "zego/VideoCapture.h"

namespace VKLiveMergeInter {

class ZegoExternalCaptureFactory : public AVE::VideoCaptureFactory {
public:
    ZegoExternalCaptureFactory() = default;
    ~ZegoExternalCaptureFactory() override;
    ZegoExternalCaptureFactory(const ZegoExternalCaptureFactory&) = delete;
    ZegoExternalCaptureFactory& operator=(const ZegoExternalCaptureFactory&) = delete;

    // Hands a frame to the device made last; false when there is none or it dropped the frame.
    bool Push(const char* data, int length, const AVE::VideoCaptureFormat& format, unsigned long long referenceTime,
              unsigned int referenceTimeScale);
    // A still picture: starts the device made last, hands it the frame and stops it again; false when there is no
    // device or it has no client.
    bool PushStill(const char* data, int length, const AVE::VideoCaptureFormat& format,
                   unsigned long long referenceTime, unsigned int referenceTimeScale);
    // Devices made and not yet destroyed.
    size_t LiveDevices() const;

    // AVE::VideoCaptureFactory: Create makes a device and keeps it as the one frames go to; Destroy deletes the
    // device passed (a device this factory did not make is left alone) and forgets it when it was that one.
    AVE::VideoCaptureDeviceBase* Create(const char* deviceId) override;
    void Destroy(AVE::VideoCaptureDeviceBase* device) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<ZegoExternalCaptureDevice>> devices_;  // made and not yet destroyed
    ZegoExternalCaptureDevice* current_ = nullptr;                     // the device made last; owned by devices_
};

}  // namespace VKLiveMergeInter
