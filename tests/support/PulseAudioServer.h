// A private PulseAudio server for tests: pulseaudio from Debian run in the foreground as the test's own user, with
// no configuration of its own (its runtime, state and socket in a temporary folder, no autospawn), taking anonymous
// clients on its socket. Tests add and remove devices by loading and unloading modules (module-null-sink,
// module-sine-source, module-sine, module-remap-source) through pactl. Started by the constructor, ended with the
// object by its process id. Owned by one test.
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
    // A microphone that hears a steady tone: a sine played into a null sink of its own ("<name>-air"), whose monitor
    // is remapped as the source `name`. Unlike the sine source, which hands its sound on in blocks of two seconds, it
    // delivers in the small pieces of a real microphone. The machine's default sink must be set first (a stream on
    // the default sink follows it when it changes, and the new sink would be the default of a server without one).
    // The remapped source's module index, or -1.
    int AddToneMicrophone(const std::string& name, int frequency);
    // The server's log, for failure messages.
    std::string Log() const;

private:
    int Pactl(const std::vector<std::string>& arguments, std::string* output) const;

    TempDir dir_;
    ChildProcess server_;
    bool ok_ = false;
};

}  // namespace vktest
