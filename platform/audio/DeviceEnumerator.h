// Stands in for the MMDevice enumerator (CoCreateInstance of MMDeviceEnumerator, GetDevice) over the synthetic
// endpoints of AudioEndpoints.
//
// Behaviour relied on: GetDevice finds an endpoint by id whether or not it is plugged in (as Windows does); an unknown
// id answers E_NOTFOUND. A test can fail "CoCreateInstance" or "GetDevice" with a code (AudioEndpoints test control).
// Not provided: endpoint lists, default endpoints and notifications (the WASAPI sources' part of the layer).
//
// Threads: any thread.
#pragma once

#include <memory>
#include <string>

#include "audio/MMDevice.h"
#include "win/HResult.h"

namespace audio {

// HRESULT_FROM_WIN32(ERROR_NOT_FOUND).
constexpr win::HRESULT E_NOTFOUND = win::HResultFromWin32(1168);

class DeviceEnumerator {
public:
    static win::HRESULT Create(std::shared_ptr<DeviceEnumerator>* out);
    win::HRESULT GetDevice(const std::wstring& id, std::shared_ptr<MMDevice>* out) const;
};

}  // namespace audio
