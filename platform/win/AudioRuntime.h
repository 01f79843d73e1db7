// The audio runtime library: stands in for loading the XAudio2 2.7 library beside the program (LoadLibraryExW with
// the altered search path), finding its "DllRegisterServer" export (GetProcAddress), calling it and FreeLibrary.
// Nothing is loaded: a normal run finds the runtime present and registrable; tests script the other outcomes.
//
// Not provided: any audio function of the runtime.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace win {

constexpr uint32_t ERROR_MOD_NOT_FOUND = 126;
constexpr uint32_t ERROR_PROC_NOT_FOUND = 127;

class AudioRuntime {
public:
    // LoadLibraryExW: null when missing, with `lastError` set to the system's error code.
    static std::unique_ptr<AudioRuntime> Load(const std::string& path, uint32_t* lastError);
    ~AudioRuntime();  // FreeLibrary
    AudioRuntime(const AudioRuntime&) = delete;
    AudioRuntime& operator=(const AudioRuntime&) = delete;

    // GetProcAddress("DllRegisterServer"): false when missing, with `lastError` set.
    bool FindRegisterServer(uint32_t* lastError) const;
    // Calls DllRegisterServer: a non-negative result is success; on failure `lastError` holds the thread's last error
    // (which may be 0).
    int32_t RegisterServer(uint32_t* lastError) const;

    enum class Script { Present, Missing, NoRegisterServer, RegisterFails };

private:
    AudioRuntime() = default;
};

namespace test {
// The outcome of the next probes, and the last error a failed registration leaves (0 allowed).
void ScriptAudioRuntime(AudioRuntime::Script script, uint32_t registerLastError = 5);
// Paths passed to AudioRuntime::Load, and how many loaded runtimes were freed.
std::vector<std::string> AudioRuntimeLoads();
int AudioRuntimeFrees();
void ResetAudioRuntime();
}  // namespace test

}  // namespace win
