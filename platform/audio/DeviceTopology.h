// Stands in for the device topology of the default audio endpoint as the SDK's speaker check walks it: the
// MMDeviceEnumerator's creation (CoCreateInstance), its default endpoint of a data flow and role
// (GetDefaultAudioEndpoint), IDeviceTopology activated on that endpoint, and its connector 0. The parts behind it are
// TopologyPart (audio/TopologyPart.h).
//
// Behaviour relied on: creating the enumerator needs COM initialised on the calling thread (else
// CO_E_NOTINITIALIZED); an endpoint without a default answers kElementNotFound; the parts a test gives an endpoint
// form one signal path: connector 0 of the endpoint's topology is connected to the first part, and a connector part
// followed by another connector part ends its topology and is connected to that next one (a path crossing from one
// device's topology into another's). A test can fail any named call with an HRESULT.
// Without a path a test gave, the default endpoint is the sound server's (audio/SoundServer.h), whose topology is its
// connector 0 connected to nothing (GetConnectedTo answers kElementNotFound): the server has no boost parts.
// Not provided: render paths, several connectors per topology, part ids, sub-units' other control interfaces,
// notifications; endpoint lists and properties (the endpoint layer's).
//
// Threads: every function is safe from any thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "win/HResult.h"

namespace audio {

class TopologyPart;

// HRESULT_FROM_WIN32(ERROR_NOT_FOUND): nothing at that place of the topology.
constexpr win::HRESULT kElementNotFound = win::HResultFromWin32(1168);
constexpr win::HRESULT CO_E_NOTINITIALIZED = win::MakeHResult(0x800401F0u);
// Data flows and roles of GetDefaultAudioEndpoint.
constexpr int eRender = 0;
constexpr int eCapture = 1;
constexpr int eConsole = 0;

// One part of an endpoint's signal path, in path order.
struct TopologyPartSpec {
    std::string name;  // UTF-8
    bool connector = false;
    bool hasVolume = false;  // offers IAudioVolumeLevel
    float minDb = 0.0f, maxDb = 0.0f, stepDb = 0.0f;
    int channels = 2;
};

class DeviceTopology {
public:
    // CoCreateInstance(MMDeviceEnumerator).
    static win::HRESULT CreateEnumerator();
    // The id of the default endpoint of the data flow for the role.
    static win::HRESULT GetDefaultAudioEndpoint(int dataFlow, int role, std::string* endpointId);
    // IMMDevice::Activate(IDeviceTopology) on the endpoint.
    static win::HRESULT Activate(const std::string& endpointId, std::shared_ptr<DeviceTopology>* out);

    // The endpoint-side connector `index` (only 0 exists).
    win::HRESULT GetConnector(unsigned index, std::shared_ptr<TopologyPart>* out) const;

    explicit DeviceTopology(std::string endpointId) : endpointId_(std::move(endpointId)) {}

private:
    std::string endpointId_;
};

namespace test {
// Gives the endpoint its signal path (replacing one given before) and makes it the default of the flow, all roles.
void SetEndpointTopology(const std::string& endpointId, int dataFlow, std::vector<TopologyPartSpec> parts);
// Makes every call named `call` answer `code` until ResetTopology: "CoCreateInstance", "GetDefaultAudioEndpoint",
// "Activate", "GetConnector", "GetConnectedTo", "QueryPart", "EnumPartsOutgoing", "GetPart", "QueryConnector",
// "ActivateVolumeLevel", "GetLevelRange", "SetLevelUniform".
void FailTopologyCall(const std::string& call, win::HRESULT code);
// Every SetLevelUniform that succeeded: (part name, level in dB), in call order.
std::vector<std::pair<std::string, float>> LevelsSet();
// Removes every path, default, failure and record.
void ResetTopology();
}  // namespace test

}  // namespace audio
