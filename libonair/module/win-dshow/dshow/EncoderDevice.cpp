// The hardware encoder object over its graph context.
#include "EncoderDevice.h"

#include <string>

#include "DeviceWalk.h"
#include "HEncoder.h"
#include "dshow/Guids.h"

namespace DShow {

namespace {
// Wraps one HEncoder and forwards calls to it, replacing the whole context where a fresh graph is
// needed. The context is created in the constructor and exists between calls, so the methods use
// it without a null check.
constexpr wchar_t kC985[] = L"C985";
constexpr wchar_t kC353[] = L"C353";
}  // namespace

EncoderDevice::EncoderDevice() : context_(std::make_unique<HEncoder>()) {}

// Defined here because the header only forward-declares HEncoder, and unique_ptr needs the
// complete type to delete it.
EncoderDevice::~EncoderDevice() = default;

bool EncoderDevice::IsValid() const { return context_->Initialized(); }

bool EncoderDevice::IsActive() const { return context_->Active(); }

bool EncoderDevice::ResetGraph() {
    // Destroys the old context first; a plain assignment would build the new one while the old
    // still held its filters.
    context_.reset();
    context_ = std::make_unique<HEncoder>();
    return context_->Initialized();
}

bool EncoderDevice::SetConfig(const EncoderConfig& config) {
    // An active context is not reconfigured in place; an inactive one is reused.
    if (context_->Active()) {
        context_.reset();
        context_ = std::make_unique<HEncoder>();
    }
    return context_->Configure(config);
}

bool EncoderDevice::GetConfig(EncoderConfig& config) const {
    if (!context_->HasEncoder()) {
        return false;
    }
    config = context_->Config();
    return true;
}

bool EncoderDevice::Encode(const uint8_t* const planes[3], const size_t sizes[3], int64_t start, int64_t stop,
                           EncodedPacket& packet, bool& newPacket) {
    if (!context_->HasEncoder()) {
        newPacket = false;
        return false;
    }
    return context_->Encode(planes, sizes, start, stop, packet, newPacket);
}

bool EncoderDevice::EnumEncoders(std::vector<DeviceId>& encoders) {
    encoders.clear();
    return EnumDevicesOfCategory(
        dshow::KSCATEGORY_ENCODER, [&encoders](dshow::IBaseFilter*, const wchar_t* name, const wchar_t* path) {
            const std::wstring device = name;
            if (device.find(kC985) != std::wstring::npos || device.find(kC353) != std::wstring::npos) {
                // A device without a path is listed with an empty one.
                encoders.push_back({device, path != nullptr ? path : L""});
            }
            return true;
        });
}

}  // namespace DShow
