// The Zego adapter's external capture factory: makes the auxiliary channel's capture devices and routes pushed
// frames to the one made last.
#include "liveMerge/impl_zego/ZegoExternalCaptureFactory.h"

#include <algorithm>

#include "util/OnairLog.h"

// Owns the capture devices that Create hands out and sends frames to a single one of them through
// a raw pointer. Create moves that pointer to the new device, Destroy clears it when its device
// goes, and pushes answer false while it is null. The factory's mutex is taken before the device's
// own, so code that holds a device's lock must not call into the factory.
#define TXT_CREATE "VideoCaptureDevice Create"
#define TXT_DESTROY_UNKNOWN "VideoCaptureDevice Destroy of a device not made here"

namespace VKLiveMergeInter {

ZegoExternalCaptureFactory::~ZegoExternalCaptureFactory() {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = nullptr;
    devices_.clear();
}

bool ZegoExternalCaptureFactory::Push(const char* data, int length, const AVE::VideoCaptureFormat& format,
                                      unsigned long long referenceTime, unsigned int referenceTimeScale) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ == nullptr) {
        return false;
    }
    return current_->Push(data, length, format, referenceTime, referenceTimeScale);
}

bool ZegoExternalCaptureFactory::PushStill(const char* data, int length, const AVE::VideoCaptureFormat& format,
                                           unsigned long long referenceTime, unsigned int referenceTimeScale) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ == nullptr) {
        return false;
    }
    // The device drops frames unless capture runs, so capture is switched on for this one frame.
    // The factory lock spans all three calls and keeps Destroy and other pushes through the
    // factory from slipping in between.
    current_->StartCapture();
    const bool pushed = current_->Push(data, length, format, referenceTime, referenceTimeScale);
    current_->StopCapture();
    return pushed;
}

size_t ZegoExternalCaptureFactory::LiveDevices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_.size();
}

AVE::VideoCaptureDeviceBase* ZegoExternalCaptureFactory::Create(const char* /*deviceId*/) {
    ONAIR_LOGI(TXT_CREATE);
    auto device = std::make_unique<ZegoExternalCaptureDevice>();
    std::lock_guard<std::mutex> lock(mutex_);
    // The raw pointer stays valid when the vector grows, since only the unique_ptrs move.
    current_ = device.get();
    devices_.push_back(std::move(device));
    return current_;
}

void ZegoExternalCaptureFactory::Destroy(AVE::VideoCaptureDeviceBase* device) {
    std::unique_ptr<ZegoExternalCaptureDevice> gone;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find_if(devices_.begin(), devices_.end(), [device](const auto& made) {
            return static_cast<AVE::VideoCaptureDeviceBase*>(made.get()) == device;
        });
        if (it == devices_.end()) {
            if (device != nullptr) {
                ONAIR_LOGW(TXT_DESTROY_UNKNOWN);
            }
            return;
        }
        // An older device does not take over: with A and then B made, destroying B leaves no
        // target until the next Create, while destroying A leaves B in place.
        if (current_ == it->get()) {
            current_ = nullptr;
        }
        gone = std::move(*it);
        devices_.erase(it);
    }
    // `gone` is deleted here, outside the lock.
}

}  // namespace VKLiveMergeInter
