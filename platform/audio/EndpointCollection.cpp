// An enumeration's endpoints.
#include "audio/EndpointCollection.h"

#include "audio/AudioEndpoints.h"

namespace audio {

// Hands out by position the endpoints it was built with. Item checks its arguments in a fixed
// order, null pointer, failure set by a test, then range, so a set failure is answered even for a
// bad index.
EndpointCollection::EndpointCollection(std::vector<std::shared_ptr<MMDevice>> devices) : devices_(std::move(devices)) {}

win::HRESULT EndpointCollection::GetCount(uint32_t* count) const {
    if (count == nullptr) return win::E_POINTER;
    *count = static_cast<uint32_t>(devices_.size());
    return win::S_OK;
}

win::HRESULT EndpointCollection::Item(uint32_t index, std::shared_ptr<MMDevice>* out) const {
    if (out == nullptr) return win::E_POINTER;
    if (auto code = AudioEndpoints::Failure("Item")) return static_cast<win::HRESULT>(*code);
    if (index >= devices_.size()) return win::E_INVALIDARG;
    *out = devices_[index];
    return win::S_OK;
}

}  // namespace audio
