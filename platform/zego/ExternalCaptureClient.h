// The client the stand-in gives an external capture device: frames pushed into it (I420 with strides, or BGRA, which
// libyuv turns into I420) go to the channel while the device's capture session is active.
//
// Threads: frames from any thread. Deactivate waits for a frame being handed on, so once it returns no frame of the
// session reaches the channel.
#pragma once

#include <functional>
#include <memory>

#include "zego/ClientSession.h"
#include "zego/I420Frame.h"
#include "zego/VideoCapture.h"

namespace zego {

class ExternalCaptureClient : public AVE::VideoCaptureDevice::Client {
public:
    using Sink = std::function<void(std::shared_ptr<I420Frame>)>;

    explicit ExternalCaptureClient(Sink sink);
    ExternalCaptureClient(const ExternalCaptureClient&) = delete;
    ExternalCaptureClient& operator=(const ExternalCaptureClient&) = delete;

    // A capture session starts (frames are taken) or ends (frames are dropped).
    void Activate() { session_.Activate(); }
    void Deactivate() { session_.Deactivate(); }
    // Destroy calls since construction.
    int DestroyCount() const { return session_.DestroyCount(); }

    // AVE::VideoCaptureDeviceBase::Client
    void Destroy() override { session_.Destroy(); }
    // AVE::VideoCaptureCallback
    void OnIncomingCapturedData(const char* data, int length, const AVE::VideoCaptureFormat& format,
                                unsigned long long referenceTime, unsigned int referenceTimeScale) override;
    void OnCaptureError(int errorCode) override;
    void SetFrameMode(int mode) override;

private:
    // The frame as I420, or null when the data does not hold what the format says.
    static std::shared_ptr<I420Frame> Convert(const char* data, int length, const AVE::VideoCaptureFormat& format);

    const Sink sink_;
    ClientSession session_;
};

}  // namespace zego
