// One endpoint, synthetic or the machine's.
#include "audio/MMDevice.h"

#include "audio/AudioClient.h"
#include "audio/AudioEndpoints.h"
#include "audio/WideText.h"

namespace audio {

// Answers for one endpoint from the id and name it was built with. Activate alone looks the id up
// again in AudioEndpoints, so an endpoint unplugged since then is noticed there and not by GetId
// or OpenPropertyStore.
MMDevice::MMDevice(std::string id, std::string name) : id_(std::move(id)), name_(std::move(name)) {}

win::HRESULT MMDevice::GetId(std::wstring* out) const {
    if (out == nullptr) return win::E_POINTER;
    *out = WidenText(id_);
    return win::S_OK;
}

win::HRESULT MMDevice::OpenPropertyStore(uint32_t access, std::shared_ptr<PropertyStore>* out) const {
    if (out == nullptr) return win::E_POINTER;
    if (access != STGM_READ) return win::E_INVALIDARG;
    if (auto code = AudioEndpoints::Failure("OpenPropertyStore")) return static_cast<win::HRESULT>(*code);
    *out = std::make_shared<PropertyStore>(WidenText(name_));
    return win::S_OK;
}

win::HRESULT MMDevice::Activate(std::shared_ptr<AudioClient>* out) const {
    if (out == nullptr) return win::E_POINTER;
    if (auto code = AudioEndpoints::Failure("Activate")) return static_cast<win::HRESULT>(*code);
    const std::optional<EndpointState> endpoint = AudioEndpoints::Find(id_);
    // An id that is not found and one found but not present get the same code, and `out` is left
    // untouched.
    if (!endpoint || !endpoint->present) return AUDCLNT_E_DEVICE_INVALIDATED;
    *out = std::make_shared<AudioClient>(*endpoint);
    return win::S_OK;
}

}  // namespace audio
