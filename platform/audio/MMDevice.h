// Stands in for one MMDevice endpoint: its id, its read-only property store and the activation of an audio client.
//
// Behaviour relied on: OpenPropertyStore answers E_INVALIDARG for any access but STGM_READ; an unplugged endpoint
// cannot be activated (AUDCLNT_E_DEVICE_INVALIDATED); a test can fail "OpenPropertyStore" or "Activate" with a code.
//
// Threads: any thread.
#pragma once

#include <memory>
#include <string>

#include "audio/PropertyStore.h"
#include "win/HResult.h"

namespace audio {

constexpr uint32_t STGM_READ = 0;

class AudioClient;

class MMDevice {
public:
    MMDevice(std::string id, std::string name);
    win::HRESULT GetId(std::wstring* out) const;
    win::HRESULT OpenPropertyStore(uint32_t access, std::shared_ptr<PropertyStore>* out) const;
    // Activates an audio client (IAudioClient, all class contexts) on the endpoint.
    win::HRESULT Activate(std::shared_ptr<AudioClient>* out) const;

private:
    std::string id_;
    std::string name_;
};

}  // namespace audio
