// The device-topology stand-in: the endpoints' paths kept in memory, the enumerator and the endpoint's connector 0;
// the sound server's endpoints have no parts behind their connector.
#include "audio/DeviceTopology.h"

#include <map>
#include <mutex>

#include "audio/SoundServer.h"
#include "audio/TopologyPart.h"
#include "audio/TopologyStore.h"
#include "win/Com.h"

namespace audio {
namespace {

// Keeps one process-wide record of endpoint paths, default endpoints, forced failures and levels
// set, guarded by one mutex. The test functions fill it, TopologyStore reads it, and
// DeviceTopology answers from it first and turns to the sound server when it has no entry. Each
// accessor locks for itself and returns copies, so accessors can be called one after another but
// not with the mutex already held.
struct Store {
    std::mutex mutex;
    std::map<std::string, std::vector<TopologyPartSpec>> paths;
    std::map<int, std::string> defaults;
    std::map<std::string, win::HRESULT> failures;
    std::vector<std::pair<std::string, float>> levels;
};

// Created on first use and never deleted, so it can still be used while other static objects are
// being destroyed at exit.
Store& TheStore() {
    static Store* store = new Store;
    return *store;
}

// The sound server's default endpoint of a flow: its topology is its own connector, connected to nothing.
std::optional<std::string> MachineDefault(int dataFlow) {
    // eCapture selects the capture default; every other flow value is treated as render.
    std::shared_ptr<PulseConnection> server = SoundServer::Connection();
    if (!server) return std::nullopt;
    std::optional<ServerEndpoint> endpoint =
        server->Default(dataFlow == eCapture ? DataFlow::Capture : DataFlow::Render);
    if (!endpoint) return std::nullopt;
    return endpoint->id;
}

bool IsMachineEndpoint(const std::string& id) {
    std::shared_ptr<PulseConnection> server = SoundServer::Connection();
    return server && server->Find(id).has_value();
}

}  // namespace

// A call with no entry answers S_OK. Callers test the result with FAILED, so a success code stored
// here changes nothing for them.
win::HRESULT TopologyStore::Failure(const std::string& call) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.failures.find(call);
    return it != s.failures.end() ? it->second : win::S_OK;
}

std::optional<TopologyPartSpec> TopologyStore::Part(const std::string& endpointId, int index) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.paths.find(endpointId);
    // A negative index has to be ruled out before the cast to size_t, which would turn -1 into a
    // huge position. For a path of 3 parts, 0 to 2 are valid.
    if (it == s.paths.end() || index < 0 || index >= static_cast<int>(it->second.size())) return std::nullopt;
    return it->second[static_cast<size_t>(index)];
}

bool TopologyStore::HasEndpoint(const std::string& endpointId) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.paths.count(endpointId) != 0;
}

std::optional<std::string> TopologyStore::DefaultEndpoint(int dataFlow) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.defaults.find(dataFlow);
    if (it == s.defaults.end()) return std::nullopt;
    return it->second;
}

void TopologyStore::RecordLevel(const std::string& partName, float levelDb) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.levels.emplace_back(partName, levelDb);
}

// The COM check comes first, so a thread without COM gets CO_E_NOTINITIALIZED even when a failure
// is set for this call.
win::HRESULT DeviceTopology::CreateEnumerator() {
    if (win::ComInitCount() == 0) return CO_E_NOTINITIALIZED;
    return TopologyStore::Failure("CoCreateInstance");
}

// The role is ignored: one default per flow serves all roles.
win::HRESULT DeviceTopology::GetDefaultAudioEndpoint(int dataFlow, int, std::string* endpointId) {
    if (endpointId == nullptr) return win::E_POINTER;
    if (const win::HRESULT hr = TopologyStore::Failure("GetDefaultAudioEndpoint"); win::FAILED(hr)) return hr;
    std::optional<std::string> id = TopologyStore::DefaultEndpoint(dataFlow);
    // The server is asked only when no test default exists for this flow, so a test's path takes
    // precedence over the machine's devices.
    if (!id) id = MachineDefault(dataFlow);
    if (!id) return kElementNotFound;
    *endpointId = *id;
    return win::S_OK;
}

win::HRESULT DeviceTopology::Activate(const std::string& endpointId, std::shared_ptr<DeviceTopology>* out) {
    if (out == nullptr) return win::E_POINTER;
    if (const win::HRESULT hr = TopologyStore::Failure("Activate"); win::FAILED(hr)) return hr;
    // An endpoint with a path in the store is accepted without contacting the sound server.
    if (!TopologyStore::HasEndpoint(endpointId) && !IsMachineEndpoint(endpointId)) return kElementNotFound;
    *out = std::make_shared<DeviceTopology>(endpointId);
    return win::S_OK;
}

win::HRESULT DeviceTopology::GetConnector(unsigned index, std::shared_ptr<TopologyPart>* out) const {
    if (out == nullptr) return win::E_POINTER;
    if (const win::HRESULT hr = TopologyStore::Failure("GetConnector"); win::FAILED(hr)) return hr;
    // The connector is made with index -1, one before the first part, which TopologyStore::Part
    // never resolves to a spec.
    if (index != 0) return win::E_INVALIDARG;
    *out = std::make_shared<TopologyPart>(endpointId_, -1);
    return win::S_OK;
}

namespace test {

void SetEndpointTopology(const std::string& endpointId, int dataFlow, std::vector<TopologyPartSpec> parts) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.paths[endpointId] = std::move(parts);
    // The last endpoint set for a flow becomes its default; earlier ones keep their paths and can
    // still be activated by id.
    s.defaults[dataFlow] = endpointId;
}

void FailTopologyCall(const std::string& call, win::HRESULT code) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failures[call] = code;
}

// Returns a copy, so later SetLevelUniform calls do not alter a list already fetched.
std::vector<std::pair<std::string, float>> LevelsSet() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.levels;
}

void ResetTopology() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.paths.clear();
    s.defaults.clear();
    s.failures.clear();
    s.levels.clear();
}

}  // namespace test
}  // namespace audio
