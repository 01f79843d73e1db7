// The DirectSound stand-in: the default device and its speaker configuration (a test's, else the sound server's).
#include "audio/DirectSound.h"

#include <map>
#include <mutex>
#include <optional>

#include "audio/SoundServer.h"

namespace audio {
namespace {

// Reports a speaker configuration for the default device: the value a test has set, or else one
// derived from the channels of the sound server's default sink. DirectSound objects carry no
// state; the set value and the forced failures sit in one mutex-guarded State shared by the
// process. Both public calls test their out pointer first and a forced failure second.
constexpr win::DWORD DSSPEAKER_MONO = 1;
constexpr win::DWORD DSSPEAKER_QUAD = 3;
constexpr win::DWORD DSSPEAKER_SURROUND = 5;
constexpr win::DWORD DSSPEAKER_5POINT1 = 6;
constexpr win::DWORD DSSPEAKER_7POINT1 = 7;

struct State {
    std::mutex mutex;
    std::optional<win::DWORD> config;  // a test's
    std::map<std::string, win::HRESULT> failures;
};

// The configuration of the sound server's default sink, by its channels (stereo without one).
win::DWORD MachineConfig() {
    std::shared_ptr<PulseConnection> server = SoundServer::Connection();
    const std::optional<ServerEndpoint> sink = server ? server->Default(DataFlow::Render) : std::nullopt;
    // No server and no default sink end the same way, in stereo, so the caller never gets an error
    // from here.
    if (!sink) return DSSPEAKER_STEREO;
    switch (sink->mix.channels) {
        case 1:
            return DSSPEAKER_MONO;
        case 4:
            // Four channels can mean two layouts, told apart by one mask bit: 0x107 contains 0x100
            // and gives surround, 0x33 does not and gives quad.
            return (sink->mix.channelMask & 0x100) != 0 ? DSSPEAKER_SURROUND : DSSPEAKER_QUAD;
        case 6:
            return DSSPEAKER_5POINT1;
        case 8:
            return DSSPEAKER_7POINT1;
        // Takes two channels and any count without a case of its own, such as 3 or 5.
        default:
            return DSSPEAKER_STEREO;
    }
}

State& TheState() {
    static State* state = new State;
    return *state;
}

win::HRESULT Failure(const std::string& call) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.failures.find(call);
    return it != s.failures.end() ? it->second : win::S_OK;
}

}  // namespace

win::HRESULT DirectSound::Create(const win::GUID* device, std::shared_ptr<DirectSound>* out) {
    if (out == nullptr) return win::E_POINTER;
    if (const win::HRESULT hr = Failure("DirectSoundCreate"); win::FAILED(hr)) return hr;
    // A null pointer and GUID_NULL both mean the default device; a specific device is refused.
    if (device != nullptr && *device != win::GUID_NULL) return win::E_INVALIDARG;
    *out = std::make_shared<DirectSound>();
    return win::S_OK;
}

win::HRESULT DirectSound::GetSpeakerConfig(win::DWORD* config) const {
    if (config == nullptr) return win::E_POINTER;
    if (const win::HRESULT hr = Failure("GetSpeakerConfig"); win::FAILED(hr)) return hr;
    // The value is copied out in its own scope so that the lock is released before MachineConfig
    // queries the sound server.
    std::optional<win::DWORD> set;
    {
        State& s = TheState();
        std::lock_guard<std::mutex> lock(s.mutex);
        set = s.config;
    }
    *config = set ? *set : MachineConfig();
    return win::S_OK;
}

namespace test {

void SetSpeakerConfig(win::DWORD config) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.config = config;
}

void FailDirectSoundCall(const std::string& call, win::HRESULT code) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failures[call] = code;
}

// Clearing the optional, not storing a value, is what makes GetSpeakerConfig follow the machine
// again.
void ResetDirectSound() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.config.reset();
    s.failures.clear();
}

}  // namespace test
}  // namespace audio
