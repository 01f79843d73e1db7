// Stands in for one part of a device topology as IPart, and, when the part is a connector, as its IConnector (one
// object, as the real part and connector are): name, type, the parts its signal flows to, the connector it is
// connected to and the IAudioVolumeLevel a sub-unit may offer. Built by audio/DeviceTopology.h from a test's path.
//
// Behaviour relied on: EnumPartsOutgoing answers kElementNotFound at the end of the path and at a connector that
// leads into another topology; QueryConnector answers E_NOINTERFACE on a sub-unit, ActivateVolumeLevel on a part
// without volume. Every call can be failed by name (DeviceTopology's test control).
// Not provided: incoming parts, part ids, the topology object of a part, other control interfaces.
//
// Threads: every function is safe from any thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "win/HResult.h"

namespace audio {

class AudioVolumeLevel;

enum class PartType { Connector = 0, Subunit = 1 };

class TopologyPart {
public:
    TopologyPart(std::string endpointId, int index) : endpointId_(std::move(endpointId)), index_(index) {}

    win::HRESULT GetName(std::wstring* name) const;
    win::HRESULT GetPartType(PartType* type) const;
    // The parts the signal flows to (IPartsList), never empty on success.
    win::HRESULT EnumPartsOutgoing(std::vector<std::shared_ptr<TopologyPart>>* parts) const;
    // IPartsList::GetPart.
    static win::HRESULT GetPart(const std::vector<std::shared_ptr<TopologyPart>>& parts, unsigned index,
                                std::shared_ptr<TopologyPart>* out);
    // QueryInterface(IConnector) and, on a connector, QueryInterface(IPart).
    win::HRESULT QueryConnector(std::shared_ptr<TopologyPart>* out) const;
    win::HRESULT QueryPart(std::shared_ptr<TopologyPart>* out) const;
    // IConnector::GetConnectedTo.
    win::HRESULT GetConnectedTo(std::shared_ptr<TopologyPart>* out) const;
    // IPart::Activate(IAudioVolumeLevel).
    win::HRESULT ActivateVolumeLevel(std::shared_ptr<AudioVolumeLevel>* out) const;

private:
    std::string endpointId_;
    int index_;  // place in the endpoint's path; -1 is the endpoint's own connector
};

}  // namespace audio
