// The Zego adapter's external capture device: holds the vendor's capture client and hands it pushed frames while
// capture runs.
#include "liveMerge/impl_zego/ZegoExternalCaptureDevice.h"

#include "util/OnairLog.h"

// Passes video frames from a producer straight to a capture client, keeping no copy of its own. A
// frame gets through only when two independent conditions hold: AllocateAndStart has stored a
// client and StartCapture has set the running flag, in either order. StopCapture clears the flag
// but keeps the client, while StopAndDeAllocate destroys and forgets the client and leaves the
// flag alone.
#define TXT_DESTROY "StopAndDeAllocate destory"
#define TXT_START "StartCapture"
#define TXT_STOP "StopCapture"
#define TXT_NO_CLIENT "AllocateAndStart without a capture client"

namespace VKLiveMergeInter {

bool ZegoExternalCaptureDevice::Push(const char* data, int length, const AVE::VideoCaptureFormat& format,
                                     unsigned long long referenceTime, unsigned int referenceTimeScale) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!capturing_ || client_ == nullptr || data == nullptr || length <= 0) {
        return false;
    }
    // Called with the lock held, so the client cannot be destroyed in mid-frame; it must not call
    // back into this device from here, as the mutex is not recursive.
    client_->OnIncomingCapturedData(data, length, format, referenceTime, referenceTimeScale);
    return true;
}

bool ZegoExternalCaptureDevice::Capturing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return capturing_;
}

void ZegoExternalCaptureDevice::AllocateAndStart(AVE::VideoCaptureDeviceBase::Client* client) {
    // dynamic_cast gives null for a null client as well as for one of another type; in both cases
    // a client stored earlier stays in place.
    auto* full = dynamic_cast<AVE::VideoCaptureDevice::Client*>(client);
    if (full == nullptr) {
        ONAIR_LOGE(TXT_NO_CLIENT);
        return;
    }
    AllocateAndStart(full);
}

void ZegoExternalCaptureDevice::StopAndDeAllocate() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (client_ == nullptr) {
        return;
    }
    ONAIR_LOGI(TXT_DESTROY);
    client_->Destroy();
    client_ = nullptr;
}

int ZegoExternalCaptureDevice::StartCapture() {
    ONAIR_LOGI(TXT_START);
    std::lock_guard<std::mutex> lock(mutex_);
    capturing_ = true;
    return 0;
}

int ZegoExternalCaptureDevice::StopCapture() {
    ONAIR_LOGI(TXT_STOP);
    std::lock_guard<std::mutex> lock(mutex_);
    capturing_ = false;
    return 0;
}

int ZegoExternalCaptureDevice::SupportBufferType() { return AVE::kBufferTypeMemory; }

void* ZegoExternalCaptureDevice::GetInterface() { return static_cast<AVE::SupportsVideoCapture*>(this); }

void ZegoExternalCaptureDevice::AllocateAndStart(AVE::VideoCaptureDevice::Client* client) {
    if (client == nullptr) {
        ONAIR_LOGE(TXT_NO_CLIENT);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        client_ = client;
    }
    client->SetFrameMode(0);
}

}  // namespace VKLiveMergeInter
