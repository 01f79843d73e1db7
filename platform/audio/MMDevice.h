// Stands in for one MMDevice endpoint: its id and its read-only property store.
//
// Behaviour relied on: OpenPropertyStore answers E_INVALIDARG for any access but STGM_READ; a test can fail
// "OpenPropertyStore" with a code.
//
// Threads: any thread.
#pragma once

#include <memory>
#include <string>

#include "audio/PropertyStore.h"
#include "win/HResult.h"

namespace audio {

constexpr uint32_t STGM_READ = 0;

class MMDevice {
public:
    MMDevice(std::string id, std::string name);
    win::HRESULT GetId(std::wstring* out) const;
    win::HRESULT OpenPropertyStore(uint32_t access, std::shared_ptr<PropertyStore>* out) const;

private:
    std::string id_;
    std::string name_;
};

}  // namespace audio
