// The external capture device of the Zego adapter's auxiliary channel: the vendor starts it with a capture client,
// and the adapter's producers (screen and window capture, the media player's video, the picture feeder) push frames
// into that client while capture runs.
//
// Threads: the vendor calls the device on its threads; producers push from theirs. One lock serialises a push with
// StartCapture, StopCapture and StopAndDeAllocate, so no frame reaches a client after it was stopped or released.
#pragma once

#include <mutex>

#include "zego/VideoCapture.h"

namespace VKLiveMergeInter {

class ZegoExternalCaptureDevice : public AVE::VideoCaptureDevice {
public:
    ZegoExternalCaptureDevice() = default;
    ~ZegoExternalCaptureDevice() override = default;
    ZegoExternalCaptureDevice(const ZegoExternalCaptureDevice&) = delete;
    ZegoExternalCaptureDevice& operator=(const ZegoExternalCaptureDevice&) = delete;

    // Hands a frame to the client when capture runs and a client is held; false when the frame was dropped.
    bool Push(const char* data, int length, const AVE::VideoCaptureFormat& format, unsigned long long referenceTime,
              unsigned int referenceTimeScale);
    bool Capturing() const;

    // AVE::VideoCaptureDeviceBase
    void AllocateAndStart(AVE::VideoCaptureDeviceBase::Client* client) override;
    void StopAndDeAllocate() override;
    int StartCapture() override;
    int StopCapture() override;
    int SupportBufferType() override;
    void* GetInterface() override;
    // AVE::VideoCaptureDevice
    void AllocateAndStart(AVE::VideoCaptureDevice::Client* client) override;

    // AVE::SupportsVideoCapture: nothing to control; each answers 0.
    int SetFrameRate(int) override { return 0; }
    int SetResolution(int, int) override { return 0; }
    int SetFrontCam(int) override { return 0; }
    int SetView(void*) override { return 0; }
    int SetViewMode(int) override { return 0; }
    int SetViewRotation(int) override { return 0; }
    int SetCaptureRotation(int) override { return 0; }
    int StartPreview() override { return 0; }
    int StopPreview() override { return 0; }
    int EnableTorch(bool) override { return 0; }
    int TakeSnapshot() override { return 0; }
    int SetPowerlineFreq(unsigned int) override { return 0; }

private:
    mutable std::mutex mutex_;
    AVE::VideoCaptureDevice::Client* client_ = nullptr;  // the vendor's; not owned
    bool capturing_ = false;
};

}  // namespace VKLiveMergeInter
