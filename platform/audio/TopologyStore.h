// The state behind the device-topology stand-in: each endpoint's signal path, the default endpoints, the scripted
// failures and the record of levels set. Used only by the layer's own sources.
//
// Threads: every function is safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "audio/DeviceTopology.h"

namespace audio {

class TopologyStore {
public:
    // The scripted answer of `call`, S_OK when none.
    static win::HRESULT Failure(const std::string& call);
    // Part `index` of the endpoint's path; nothing when there is none.
    static std::optional<TopologyPartSpec> Part(const std::string& endpointId, int index);
    static bool HasEndpoint(const std::string& endpointId);
    static std::optional<std::string> DefaultEndpoint(int dataFlow);
    static void RecordLevel(const std::string& partName, float levelDb);
};

}  // namespace audio
