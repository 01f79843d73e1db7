// The endpoint enumerator over the synthetic endpoint table.
#include "audio/DeviceEnumerator.h"

#include "audio/AudioEndpoints.h"
#include "audio/WideText.h"

namespace audio {

win::HRESULT DeviceEnumerator::Create(std::shared_ptr<DeviceEnumerator>* out) {
    if (out == nullptr) return win::E_POINTER;
    if (auto code = AudioEndpoints::Failure("CoCreateInstance")) return static_cast<win::HRESULT>(*code);
    *out = std::make_shared<DeviceEnumerator>();
    return win::S_OK;
}

win::HRESULT DeviceEnumerator::GetDevice(const std::wstring& id, std::shared_ptr<MMDevice>* out) const {
    if (out == nullptr) return win::E_POINTER;
    if (auto code = AudioEndpoints::Failure("GetDevice")) return static_cast<win::HRESULT>(*code);
    const std::optional<EndpointState> endpoint = AudioEndpoints::Find(NarrowText(id));
    if (!endpoint) return E_NOTFOUND;
    *out = std::make_shared<MMDevice>(endpoint->spec.id, endpoint->spec.name);
    return win::S_OK;
}

}  // namespace audio
