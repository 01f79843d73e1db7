// Reaching the machine's sound server, with retries and watchers.
#include "audio/SoundServer.h"

#include <map>
#include <mutex>

#include "win/Clock.h"
#include "win/LibraryUnload.h"
#include "win/MachineDevices.h"

namespace audio {

namespace {

// Keeps one shared connection to the sound server, made when Connection is called and replaced
// there once it is no longer alive. Failed attempts are spaced out by time, and the log is kept to
// one line for each change. Endpoint news travels from the connection through TellWatchers to the
// registered watchers. The connection and the watcher list have separate mutexes, and the
// connection's is taken first where both are held.
constexpr uint64_t kLimitMs = 3000;
constexpr uint64_t kRetryMs = 3000;
constexpr char kNoServer[] = "no sound server (";
constexpr char kNoServerEnd[] = "): the machine's microphones and speakers are not listed";
constexpr char kLost[] = "the sound server went away: its microphones and speakers are no longer listed";

// A watcher runs under watchersMutex, so calling Connection from one would take the two mutexes in
// the opposite order and could deadlock.
struct State {
    std::mutex mutex;  // the connection and the attempts
    std::shared_ptr<PulseConnection> connection;
    std::string address;
    bool addressSet = false;
    bool attempted = false;
    uint64_t lastAttemptMs = 0;
    bool saidNone = false;
    bool lost = false;  // a connection was lost: the next one's endpoints are news
    bool unloadRegistered = false;

    std::mutex watchersMutex;
    std::map<uint64_t, PulseConnection::Watcher> watchers;
    uint64_t nextToken = 1;
};

State& TheState() { return win::LibraryObject<State>(); }

// Held while the watchers run, so that a watcher is never called once Unwatch has returned.
void TellWatchers(const ServerEndpoint& endpoint, bool added) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.watchersMutex);
    for (const auto& [token, watcher] : state.watchers) watcher(endpoint, added);
}

// Needs `lock` held and returns with it held, but lets go of it while the connection is released,
// so other threads may change the state meanwhile. Does nothing harmful when there is no
// connection.
void Drop(State& state, std::unique_lock<std::mutex>& lock) {
    std::shared_ptr<PulseConnection> dropped = std::move(state.connection);
    lock.unlock();
    dropped.reset();  // stops the connection's thread unless a stream still holds it
    lock.lock();
}

}  // namespace

// The mutex stays held through the connection attempt, so other callers wait for its outcome
// instead of starting a second one.
std::shared_ptr<PulseConnection> SoundServer::Connection() {
    State& state = TheState();
    std::unique_lock<std::mutex> lock(state.mutex);
    if (state.connection && state.connection->Alive()) return state.connection;
    if (state.connection) {
        win::DeviceLog(win::DeviceLogLevel::kWarning, kLost);
        state.lost = true;
        Drop(state, lock);
    }
    if (!state.addressSet && !win::MachineDevicesEnabled()) return nullptr;
    const uint64_t now = win::NowMs();
    // Counted from the start of the last attempt, successful or not: after one at 10000 ms, a call
    // at 12999 answers null at once and a call at 13000 tries again.
    if (state.attempted && now - state.lastAttemptMs < kRetryMs) return nullptr;
    state.attempted = true;
    state.lastAttemptMs = now;
    std::string error;
    std::shared_ptr<PulseConnection> connection = PulseConnection::Connect(state.address, kLimitMs, &error);
    if (!connection) {
        if (!state.saidNone) win::DeviceLog(win::DeviceLogLevel::kInfo, kNoServer + error + kNoServerEnd);
        state.saidNone = true;
        return nullptr;
    }
    state.saidNone = false;
    // Registered once, at the first success; the handler looks up whatever connection is current
    // at unload, so reconnecting needs no new registration.
    if (!state.unloadRegistered) {
        state.unloadRegistered = true;
        win::OnLibraryUnload([] {
            State& state = TheState();
            std::unique_lock<std::mutex> lock(state.mutex);
            Drop(state, lock);
        });
    }
    connection->SetWatcher(&TellWatchers);
    // Only a server that returns after a loss has its endpoints announced; on a first connection
    // watchers hear of later changes alone.
    if (state.lost) {
        for (const ServerEndpoint& endpoint : connection->Endpoints()) TellWatchers(endpoint, true);
        state.lost = false;
    }
    state.connection = connection;
    return connection;
}

uint64_t SoundServer::Watch(PulseConnection::Watcher watcher) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.watchersMutex);
    // Tokens start at 1 and are not reused, so 0 is never a valid one.
    const uint64_t token = state.nextToken++;
    state.watchers[token] = std::move(watcher);
    return token;
}

// Waits for a running TellWatchers to finish; an unknown token is ignored.
void SoundServer::Unwatch(uint64_t token) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.watchersMutex);
    state.watchers.erase(token);
}

namespace test {

void UseSoundServer(const std::string& address) {
    State& state = TheState();
    std::unique_lock<std::mutex> lock(state.mutex);
    Drop(state, lock);
    state.address = address;
    state.addressSet = true;
    // Lets the next Connection try the new address at once, whatever the retry interval.
    state.attempted = false;
    state.lost = false;
}

void ResetSoundServer() {
    State& state = TheState();
    std::unique_lock<std::mutex> lock(state.mutex);
    Drop(state, lock);
    state.address.clear();
    state.addressSet = false;
    state.attempted = false;
    state.saidNone = false;
    state.lost = false;
}

}  // namespace test

}  // namespace audio
