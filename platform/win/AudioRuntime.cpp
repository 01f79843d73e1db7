// The scripted audio runtime probe.
#include "AudioRuntime.h"

#include <mutex>

namespace win {

namespace {
// Plays an audio runtime whose outcomes follow a script set by the test functions, with no library
// loaded here. Load, the register calls and the destructor share one State under its mutex, which
// also records the requested paths and the number of runtimes freed.
struct State {
    std::mutex mutex;
    AudioRuntime::Script script = AudioRuntime::Script::Present;
    uint32_t registerLastError = 5;
    std::vector<std::string> loads;
    int frees = 0;
};
State& TheState() {
    // Never deleted, so a runtime destroyed during program exit still finds its mutex and counter.
    static auto* s = new State;
    return *s;
}
constexpr int32_t kSelfRegFailed = static_cast<int32_t>(0x80040201);  // SELFREG_E_CLASS
}  // namespace

std::unique_ptr<AudioRuntime> AudioRuntime::Load(const std::string& path, uint32_t* lastError) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Recorded before the script is looked at, so failed loads are listed too. They create no
    // object and therefore never add to the frees.
    s.loads.push_back(path);
    if (s.script == Script::Missing) {
        if (lastError) *lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    if (lastError) *lastError = 0;
    return std::unique_ptr<AudioRuntime>(new AudioRuntime);
}

AudioRuntime::~AudioRuntime() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.frees;
}

bool AudioRuntime::FindRegisterServer(uint32_t* lastError) const {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.script == Script::NoRegisterServer) {
        if (lastError) *lastError = ERROR_PROC_NOT_FOUND;
        return false;
    }
    // Success leaves lastError untouched, unlike Load, which sets it to 0.
    return true;
}

int32_t AudioRuntime::RegisterServer(uint32_t* lastError) const {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.script == Script::RegisterFails) {
        if (lastError) *lastError = s.registerLastError;
        // The top bit is set, so the code is negative and reads as a failed HRESULT.
        return kSelfRegFailed;
    }
    return 0;
}

namespace test {
void ScriptAudioRuntime(AudioRuntime::Script script, uint32_t registerLastError) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.script = script;
    s.registerLastError = registerLastError;
}
std::vector<std::string> AudioRuntimeLoads() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.loads;
}
int AudioRuntimeFrees() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.frees;
}
// A runtime still alive at this point adds to the new count when it is destroyed, so release them
// all before the reset.
void ResetAudioRuntime() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.script = AudioRuntime::Script::Present;
    s.registerLastError = 5;
    s.loads.clear();
    s.frees = 0;
}
}  // namespace test

}  // namespace win
