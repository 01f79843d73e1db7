// The endpoint enumerator over the synthetic endpoint table.
#include "audio/DeviceEnumerator.h"

#include "audio/AudioClientTypes.h"
#include "audio/AudioEndpoints.h"
#include "audio/WideText.h"

namespace audio {

// Turns endpoint table entries into MMDevice objects built from an id and a name. Each call tests
// its out pointer first, then a failure set for its name, and only then looks at the table, so a
// forced failure wins over a missing endpoint. The enumerator holds no state of its own, so every
// call sees the table as it is at that moment.
win::HRESULT DeviceEnumerator::Create(std::shared_ptr<DeviceEnumerator>* out) {
    if (out == nullptr) return win::E_POINTER;
    if (auto code = AudioEndpoints::Failure("CoCreateInstance")) return static_cast<win::HRESULT>(*code);
    *out = std::make_shared<DeviceEnumerator>();
    return win::S_OK;
}

win::HRESULT DeviceEnumerator::GetDevice(const std::wstring& id, std::shared_ptr<MMDevice>* out) const {
    if (out == nullptr) return win::E_POINTER;
    if (auto code = AudioEndpoints::Failure("GetDevice")) return static_cast<win::HRESULT>(*code);
    // The table is keyed by narrow text, so the wide id is converted before the lookup.
    const std::optional<EndpointState> endpoint = AudioEndpoints::Find(NarrowText(id));
    if (!endpoint) return E_NOTFOUND;
    *out = std::make_shared<MMDevice>(endpoint->spec.id, endpoint->spec.name);
    return win::S_OK;
}

win::HRESULT DeviceEnumerator::EnumAudioEndpoints(DataFlow flow, uint32_t stateMask,
                                                  std::shared_ptr<EndpointCollection>* out) const {
    if (out == nullptr) return win::E_POINTER;
    if (auto code = AudioEndpoints::Failure("EnumAudioEndpoints")) return static_cast<win::HRESULT>(*code);
    std::vector<std::shared_ptr<MMDevice>> devices;
    // Without the active bit the table is not read, and the caller gets an empty collection with
    // S_OK instead of an error.
    if ((stateMask & DEVICE_STATE_ACTIVE) != 0)
        for (const EndpointState& e : AudioEndpoints::Active(flow))
            devices.push_back(std::make_shared<MMDevice>(e.spec.id, e.spec.name));
    *out = std::make_shared<EndpointCollection>(std::move(devices));
    return win::S_OK;
}

win::HRESULT DeviceEnumerator::GetDefaultAudioEndpoint(DataFlow flow, Role role, std::shared_ptr<MMDevice>* out) const {
    if (out == nullptr) return win::E_POINTER;
    if (auto code = AudioEndpoints::Failure("GetDefaultAudioEndpoint")) return static_cast<win::HRESULT>(*code);
    const std::optional<EndpointState> endpoint = AudioEndpoints::Default(flow, role);
    // Having no default is an ordinary outcome reported as E_NOTFOUND; `out` is left untouched.
    if (!endpoint) return E_NOTFOUND;
    *out = std::make_shared<MMDevice>(endpoint->spec.id, endpoint->spec.name);
    return win::S_OK;
}

}  // namespace audio
