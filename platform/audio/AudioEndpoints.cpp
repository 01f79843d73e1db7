// The synthetic endpoint table and its test control, and the machine's endpoints beside it.
#include "audio/AudioEndpoints.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

#include "audio/SoundServer.h"

namespace audio {

namespace {

// One process-wide table holds the synthetic endpoints, the scripted failures and the counters,
// and queries are answered from it together with the sound server's list. Single lookups try the
// table first and the server second; combined lists put synthetic endpoints before the server's.
// The test functions write the same table the AudioEndpoints methods read, under its one mutex.
// Methods that need both sides release the mutex before they turn to the server, so a slow answer
// does not block the table's other users. Endpoints are handed out as copies, so a later change
// shows only in a new lookup.
constexpr size_t kProductNameChars = 31;

struct Table {
    std::mutex mutex;
    std::vector<EndpointState> endpoints;
    std::map<std::string, uint32_t> failures;
    int shortCount = 0;
    uint32_t shortBytes = 0;
    // Holds ids rather than endpoints, so an entry may name one that is unplugged or not added
    // yet.
    std::map<std::pair<DataFlow, Role>, std::string> defaults;
    int openClients = 0;
    std::map<std::string, uint32_t> rendered;
    bool holdThreads = false;
    int heldThreads = 0;
    std::condition_variable holdChanged;
};

// Built on first use, which C++ makes safe between threads, so no caller depends on the order of
// static initialisation.
Table& Instance() {
    static Table table;
    return table;
}

// The first `count` characters of UTF-8 text (never a character cut in two).
std::string FirstCharacters(const std::string& text, size_t count) {
    // Each pass takes one lead byte, then the inner loop takes its continuation bytes (top bits
    // 10). With count 1, the bytes C3 A9 62 give C3 A9.
    size_t end = 0;
    for (size_t taken = 0; end < text.size() && taken < count; ++taken) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return text.substr(0, end);
}

// A source gets its description as waveIn name too, which is what makes it a waveIn device; a
// sink's stays empty. The present flag keeps its default of true.
EndpointState FromServer(const ServerEndpoint& endpoint) {
    EndpointState state;
    state.spec.id = endpoint.id;
    state.spec.name = endpoint.name;
    state.spec.flow = endpoint.flow;
    if (endpoint.flow == DataFlow::Capture) state.spec.waveInName = endpoint.name;
    state.mix = endpoint.mix;
    state.machine = true;
    state.monitor = endpoint.monitor;
    state.volume = endpoint.volume;
    state.muted = endpoint.muted;
    return state;
}

std::vector<EndpointState> ServerEndpoints() {
    std::vector<EndpointState> endpoints;
    if (std::shared_ptr<PulseConnection> server = SoundServer::Connection()) {
        for (const ServerEndpoint& endpoint : server->Endpoints()) endpoints.push_back(FromServer(endpoint));
    }
    return endpoints;
}

}  // namespace

// An unplugged synthetic endpoint is returned as well, so callers must look at its present flag.
// It also hides a server endpoint with the same id.
std::optional<EndpointState> AudioEndpoints::Find(const std::string& id) {
    {
        Table& t = Instance();
        std::lock_guard<std::mutex> lock(t.mutex);
        for (const EndpointState& e : t.endpoints)
            if (e.spec.id == id) return e;
    }
    std::shared_ptr<PulseConnection> server = SoundServer::Connection();
    if (!server) return std::nullopt;
    std::optional<ServerEndpoint> endpoint = server->Find(id);
    if (!endpoint) return std::nullopt;
    return FromServer(*endpoint);
}

// A device's index is its place in this result, so adding or unplugging a synthetic device shifts
// the machine's devices after it.
std::vector<EndpointSpec> AudioEndpoints::WaveInDevices() {
    std::vector<EndpointState> endpoints;
    {
        Table& t = Instance();
        std::lock_guard<std::mutex> lock(t.mutex);
        endpoints = t.endpoints;
    }
    for (EndpointState& e : ServerEndpoints()) endpoints.push_back(std::move(e));
    std::vector<EndpointSpec> devices;
    for (const EndpointState& e : endpoints) {
        if (!e.present || e.spec.flow != DataFlow::Capture || e.spec.waveInName.empty()) continue;
        EndpointSpec spec = e.spec;
        spec.waveInName = FirstCharacters(spec.waveInName, kProductNameChars);
        devices.push_back(spec);
    }
    return devices;
}

std::optional<uint32_t> AudioEndpoints::Failure(const std::string& call) {
    Table& t = Instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.failures.find(call);
    if (it == t.failures.end()) return std::nullopt;
    return it->second;
}

// Uses up one request per call: after ShortBuffers(2, 100) two calls answer 100 and the third
// answers nothing.
std::optional<uint32_t> AudioEndpoints::TakeShortBuffer() {
    Table& t = Instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.shortCount <= 0) return std::nullopt;
    --t.shortCount;
    return t.shortBytes;
}

// The wait gives up the mutex while the thread sleeps, so tests can still read the held count and
// end the hold. A thread that wakes while the hold is on goes back to waiting.
void AudioEndpoints::WaitWhileHeld() {
    Table& t = Instance();
    std::unique_lock<std::mutex> lock(t.mutex);
    if (!t.holdThreads) return;
    ++t.heldThreads;
    t.holdChanged.wait(lock, [&t] { return !t.holdThreads; });
    --t.heldThreads;
}

std::vector<EndpointState> AudioEndpoints::Active(DataFlow flow) {
    std::vector<EndpointState> active;
    {
        Table& t = Instance();
        std::lock_guard<std::mutex> lock(t.mutex);
        for (const EndpointState& e : t.endpoints)
            if (e.present && e.spec.flow == flow) active.push_back(e);
    }
    for (EndpointState& e : Machine(flow)) active.push_back(std::move(e));
    return active;
}

std::optional<EndpointState> AudioEndpoints::Default(DataFlow flow, Role role) {
    {
        Table& t = Instance();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.defaults.find({flow, role});
        // A default set by a test is final for its flow and role: if its endpoint is unplugged,
        // unknown or of the other flow, the answer is none and the server is not asked.
        if (it != t.defaults.end()) {
            for (const EndpointState& e : t.endpoints)
                if (e.spec.id == it->second && e.present && e.spec.flow == flow) return e;
            return std::nullopt;
        }
    }
    std::shared_ptr<PulseConnection> server = SoundServer::Connection();
    if (!server) return std::nullopt;
    // The server is asked by flow alone, so every role gets the same machine default.
    std::optional<ServerEndpoint> endpoint = server->Default(flow);
    if (!endpoint) return std::nullopt;
    return FromServer(*endpoint);
}

std::vector<EndpointState> AudioEndpoints::Machine(DataFlow flow) {
    std::vector<EndpointState> endpoints;
    for (EndpointState& e : ServerEndpoints())
        if (e.spec.flow == flow) endpoints.push_back(std::move(e));
    return endpoints;
}

bool AudioEndpoints::SetVolume(const std::string& id, int percent) {
    std::shared_ptr<PulseConnection> server = SoundServer::Connection();
    return server && server->SetVolume(id, percent);
}

bool AudioEndpoints::SetMute(const std::string& id, bool mute) {
    std::shared_ptr<PulseConnection> server = SoundServer::Connection();
    return server && server->SetMute(id, mute);
}

// Wraps the watcher to turn the server's record into an EndpointState. Synthetic endpoints added
// or unplugged by tests are not reported, since those functions change only the table.
uint64_t AudioEndpoints::Watch(EndpointWatcher watcher) {
    return SoundServer::Watch([watcher = std::move(watcher)](const ServerEndpoint& endpoint, bool added) {
        watcher(FromServer(endpoint), added);
    });
}

void AudioEndpoints::Unwatch(uint64_t token) { SoundServer::Unwatch(token); }

void AudioEndpoints::ClientOpened(int delta) {
    Table& t = Instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.openClients += delta;
}

void AudioEndpoints::RenderReleased(const std::string& id, uint32_t frames) {
    Table& t = Instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.rendered[id] += frames;
}

namespace test {

// Ids are not checked for duplicates: Find stops at the first match, while SetMixFormat, Play and
// SetPresent change every match.
void AddEndpoint(const EndpointSpec& spec) {
    Table& t = Instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    EndpointState& added = t.endpoints.emplace_back();
    added.spec = spec;
}

// The id is not checked, so a default may be set before its endpoint is added. An empty id removes
// the entry, which lets the server's default through again.
void SetDefault(DataFlow flow, Role role, const std::string& id) {
    Table& t = Instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (id.empty())
        t.defaults.erase({flow, role});
    else
        t.defaults[{flow, role}] = id;
}

// Clients that already exist keep the mix they copied when they were built; only later ones see
// the change.
void SetMixFormat(const std::string& id, const MixFormat& mix) {
    Table& t = Instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (EndpointState& e : t.endpoints)
        if (e.spec.id == id) e.mix = mix;
}

void Play(const std::string& id, Playing playing) {
    Table& t = Instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (EndpointState& e : t.endpoints)
        if (e.spec.id == id) e.playing = playing;
}

int OpenClients() {
    Table& t = Instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.openClients;
}

uint32_t RenderedFrames(const std::string& id) {
    Table& t = Instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.rendered.find(id);
    return it == t.rendered.end() ? 0 : it->second;
}

namespace {
// The entry stays in its place, so a replugged endpoint returns to its old position in the lists.
// Nobody is notified; clients notice at their next check.
void SetPresent(const std::string& id, bool present) {
    Table& t = Instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (EndpointState& e : t.endpoints)
        if (e.spec.id == id) e.present = present;
}
}  // namespace

void Unplug(const std::string& id) { SetPresent(id, false); }
void Replug(const std::string& id) { SetPresent(id, true); }

void FailCall(const std::string& call, uint32_t code) {
    Table& t = Instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.failures[call] = code;
}

void ClearFailures() {
    Table& t = Instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.failures.clear();
}

void ShortBuffers(int count, uint32_t bytes) {
    Table& t = Instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.shortCount = count;
    t.shortBytes = bytes;
}

void HoldDeviceThreads(bool hold) {
    Table& t = Instance();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        t.holdThreads = hold;
    }
    // Notifies after the mutex is released, so woken threads do not run straight into a lock still
    // held here.
    t.holdChanged.notify_all();
}

int HeldThreads() {
    Table& t = Instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.heldThreads;
}

// The open-client and held-thread counts are left alone: their owners still count themselves down,
// and zeroing them here would drive them negative. The short-buffer size can stay, as it is read
// only while the count is above zero.
void Reset() {
    Table& t = Instance();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        t.endpoints.clear();
        t.failures.clear();
        t.shortCount = 0;
        t.defaults.clear();
        t.rendered.clear();
        t.holdThreads = false;
    }
    t.holdChanged.notify_all();
}

}  // namespace test

}  // namespace audio
