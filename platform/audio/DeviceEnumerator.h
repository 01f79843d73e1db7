// Stands in for the MMDevice enumerator (CoCreateInstance of MMDeviceEnumerator, EnumAudioEndpoints,
// GetDefaultAudioEndpoint, GetDevice) over the synthetic endpoints of AudioEndpoints.
//
// Behaviour relied on: GetDevice finds an endpoint by id whether or not it is plugged in (as Windows does); an unknown
// id answers E_NOTFOUND, and so does a flow and role with no default endpoint. Enumeration offers the active state
// only. A test can fail "CoCreateInstance", "EnumAudioEndpoints", "GetDefaultAudioEndpoint" or "GetDevice".
// Not provided: endpoint notifications, states other than active.
//
// Threads: any thread.
#pragma once

#include <memory>
#include <string>

#include "audio/AudioEndpoints.h"
#include "audio/EndpointCollection.h"
#include "audio/MMDevice.h"
#include "win/HResult.h"

namespace audio {

// HRESULT_FROM_WIN32(ERROR_NOT_FOUND).
constexpr win::HRESULT E_NOTFOUND = win::HResultFromWin32(1168);

class DeviceEnumerator {
public:
    static win::HRESULT Create(std::shared_ptr<DeviceEnumerator>* out);
    win::HRESULT GetDevice(const std::wstring& id, std::shared_ptr<MMDevice>* out) const;
    // `stateMask` must hold DEVICE_STATE_ACTIVE (the only state offered); other bits are ignored.
    win::HRESULT EnumAudioEndpoints(DataFlow flow, uint32_t stateMask, std::shared_ptr<EndpointCollection>* out) const;
    win::HRESULT GetDefaultAudioEndpoint(DataFlow flow, Role role, std::shared_ptr<MMDevice>* out) const;
};

}  // namespace audio
