// The DirectSound stand-in: the default device and its test-set speaker configuration.
#include "audio/DirectSound.h"

#include <map>
#include <mutex>

namespace audio {
namespace {

struct State {
    std::mutex mutex;
    win::DWORD config = DSSPEAKER_STEREO;
    std::map<std::string, win::HRESULT> failures;
};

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
    if (device != nullptr && *device != win::GUID_NULL) return win::E_INVALIDARG;
    *out = std::make_shared<DirectSound>();
    return win::S_OK;
}

win::HRESULT DirectSound::GetSpeakerConfig(win::DWORD* config) const {
    if (config == nullptr) return win::E_POINTER;
    if (const win::HRESULT hr = Failure("GetSpeakerConfig"); win::FAILED(hr)) return hr;
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    *config = s.config;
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

void ResetDirectSound() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.config = DSSPEAKER_STEREO;
    s.failures.clear();
}

}  // namespace test
}  // namespace audio
