// A part of the device-topology stand-in: answers from its place in the endpoint's path.
#include "audio/TopologyPart.h"

#include <optional>

#include "audio/AudioVolumeLevel.h"
#include "audio/TopologyStore.h"
#include "base/TextConv.h"

namespace audio {
namespace {

// The endpoint's own connector (index -1) has no spec: it is a connector without a name.
std::optional<TopologyPartSpec> SpecAt(const std::string& endpointId, int index) {
    if (index == -1) {
        TopologyPartSpec own;
        own.connector = true;
        return own;
    }
    return TopologyStore::Part(endpointId, index);
}

// False for a part that does not exist as well as for a sub-unit, so callers can ask about an
// index past the end of the path.
bool IsConnector(const std::string& endpointId, int index) {
    std::optional<TopologyPartSpec> spec = SpecAt(endpointId, index);
    return spec && spec->connector;
}

// Callers go on unless the answer is a failure code. The check comes after the one for a null out
// pointer, so a null pointer is reported even when a failure is scripted.
win::HRESULT Scripted(const char* call) { return TopologyStore::Failure(call); }

}  // namespace

win::HRESULT TopologyPart::GetName(std::wstring* name) const {
    if (name == nullptr) return win::E_POINTER;
    std::optional<TopologyPartSpec> spec = SpecAt(endpointId_, index_);
    if (!spec) return kElementNotFound;
    *name = base::Utf8ToWide(spec->name);
    return win::S_OK;
}

win::HRESULT TopologyPart::GetPartType(PartType* type) const {
    if (type == nullptr) return win::E_POINTER;
    std::optional<TopologyPartSpec> spec = SpecAt(endpointId_, index_);
    if (!spec) return kElementNotFound;
    *type = spec->connector ? PartType::Connector : PartType::Subunit;
    return win::S_OK;
}

// Gives at most one part, since a path is a line: the part at the next index. On failure the
// caller's list is left as it was.
win::HRESULT TopologyPart::EnumPartsOutgoing(std::vector<std::shared_ptr<TopologyPart>>* parts) const {
    if (parts == nullptr) return win::E_POINTER;
    if (const win::HRESULT hr = Scripted("EnumPartsOutgoing"); win::FAILED(hr)) return hr;
    const int next = index_ + 1;
    // The endpoint's own connector (-1) has no outgoing parts here; the path is entered from it
    // through GetConnectedTo, which leads to part 0.
    if (index_ < 0 || !SpecAt(endpointId_, next)) return kElementNotFound;
    // A connector followed by a connector ends this topology: the next one is only reached through GetConnectedTo.
    if (IsConnector(endpointId_, index_) && IsConnector(endpointId_, next)) return kElementNotFound;
    // Replaces whatever the list held instead of adding to it.
    parts->assign(1, std::make_shared<TopologyPart>(endpointId_, next));
    return win::S_OK;
}

win::HRESULT TopologyPart::GetPart(const std::vector<std::shared_ptr<TopologyPart>>& parts, unsigned index,
                                   std::shared_ptr<TopologyPart>* out) {
    if (out == nullptr) return win::E_POINTER;
    if (const win::HRESULT hr = Scripted("GetPart"); win::FAILED(hr)) return hr;
    if (index >= parts.size()) return win::E_INVALIDARG;
    *out = parts[index];
    return win::S_OK;
}

// Answers a new object for the same place in the path, so two queries give different pointers;
// compare parts by what they answer, not by address.
win::HRESULT TopologyPart::QueryConnector(std::shared_ptr<TopologyPart>* out) const {
    if (out == nullptr) return win::E_POINTER;
    if (const win::HRESULT hr = Scripted("QueryConnector"); win::FAILED(hr)) return hr;
    if (!IsConnector(endpointId_, index_)) return win::E_NOINTERFACE;
    *out = std::make_shared<TopologyPart>(endpointId_, index_);
    return win::S_OK;
}

win::HRESULT TopologyPart::QueryPart(std::shared_ptr<TopologyPart>* out) const {
    if (out == nullptr) return win::E_POINTER;
    if (const win::HRESULT hr = Scripted("QueryPart"); win::FAILED(hr)) return hr;
    *out = std::make_shared<TopologyPart>(endpointId_, index_);
    return win::S_OK;
}

// Crosses from one topology into the next, where EnumPartsOutgoing stops. With the path connector,
// sub-unit, connector, connector (0 to 3), -1 connects to 0, enumeration goes from 0 to 1 to 2,
// and 2 connects to 3.
win::HRESULT TopologyPart::GetConnectedTo(std::shared_ptr<TopologyPart>* out) const {
    if (out == nullptr) return win::E_POINTER;
    if (const win::HRESULT hr = Scripted("GetConnectedTo"); win::FAILED(hr)) return hr;
    if (!IsConnector(endpointId_, index_)) return win::E_NOINTERFACE;
    // Also ends the walk at the last part, because an index past the end is no connector.
    if (!IsConnector(endpointId_, index_ + 1)) return kElementNotFound;
    *out = std::make_shared<TopologyPart>(endpointId_, index_ + 1);
    return win::S_OK;
}

// Builds a new level object at each call from the part's range, step and channels; a missing part
// is answered like one without volume.
win::HRESULT TopologyPart::ActivateVolumeLevel(std::shared_ptr<AudioVolumeLevel>* out) const {
    if (out == nullptr) return win::E_POINTER;
    if (const win::HRESULT hr = Scripted("ActivateVolumeLevel"); win::FAILED(hr)) return hr;
    std::optional<TopologyPartSpec> spec = SpecAt(endpointId_, index_);
    if (!spec || !spec->hasVolume) return win::E_NOINTERFACE;
    *out = std::make_shared<AudioVolumeLevel>(spec->name, spec->minDb, spec->maxDb, spec->stepDb, spec->channels);
    return win::S_OK;
}

}  // namespace audio
