// Stands in for an endpoint collection (IMMDeviceCollection): the endpoints an enumeration found, in its order.
//
// Behaviour relied on: an index past the end answers E_INVALIDARG; a test can fail "Item".
//
// Threads: any thread.
#pragma once

#include <memory>
#include <vector>

#include "audio/MMDevice.h"
#include "win/HResult.h"

namespace audio {

class EndpointCollection {
public:
    explicit EndpointCollection(std::vector<std::shared_ptr<MMDevice>> devices);
    win::HRESULT GetCount(uint32_t* count) const;
    win::HRESULT Item(uint32_t index, std::shared_ptr<MMDevice>* out) const;

private:
    std::vector<std::shared_ptr<MMDevice>> devices_;
};

}  // namespace audio
