// A private PulseAudio server for tests: pulseaudio from Debian run in the foreground as the test's own user, with
// no configuration of its own (its runtime, state and socket in a temporary folder, no autospawn), taking anonymous
// clients on its socket. Tests add and remove devices by loading and unloading modules (module-null-sink,
// module-sine-source) through pactl. Started by the constructor, ended with the object by its process id. Owned by
// one test.
#pragma once

#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace vktest {

class PulseAudioServer {
public:
    PulseAudioServer();
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    // Whether the server runs and takes clients.
    bool Ok() const { return ok_; }
    // The server string clients connect with: "unix:<socket>".
    std::string Address() const;
    // Loads a module with its arguments (each "key=value"); its index, or -1.
    int LoadModule(const std::string& module, const std::vector<std::string>& arguments);
    bool UnloadModule(int index);
    // Runs one pactl command on the server ("set-default-sink", "<name>"); whether it succeeded.
    bool Command(const std::vector<std::string>& arguments);
    // A sink that plays nothing anywhere (its monitor carries what it is given), and a source of a sine tone.
    int AddNullSink(const std::string& name, const std::string& description);
    int AddSineSource(const std::string& name, int frequency, int rate = 48000);
    // The server's log, for failure messages.
    std::string Log() const;

private:
    int Pactl(const std::vector<std::string>& arguments, std::string* output) const;

    TempDir dir_;
    ChildProcess server_;
    bool ok_ = false;
};

}  // namespace vktest
