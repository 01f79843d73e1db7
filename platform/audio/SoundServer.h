// The machine's sound server as the endpoint layer reaches it: connected on first use (waiting at most 3000 ms of
// the clock layer), and, while there is none, tried again at most every 3000 ms; the log says once that there is no
// server, and once that a connection was lost. Watchers hear of endpoints added and removed, and of every endpoint of
// a server that comes back after it was lost.
//
// Without machine devices (win/MachineDevices.h) no server is reached unless a test names one.
//
// Threads: every function is safe from any thread but the connection's own. Watchers run on the connection's thread
// and must not call back into the layer; a watcher is never called once its Unwatch has returned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/PulseConnection.h"

namespace audio {

class SoundServer {
public:
    // The live connection, or null.
    static std::shared_ptr<PulseConnection> Connection();
    // Answers a token for Unwatch.
    static uint64_t Watch(PulseConnection::Watcher watcher);
    static void Unwatch(uint64_t token);
};

namespace test {
// Connects the layer to the server at `address` (a PulseAudio server string, "unix:<socket>"), even without machine
// devices, dropping the connection it had.
void UseSoundServer(const std::string& address);
// Back to the machine's server (or none without machine devices); forgets the log's "said once".
void ResetSoundServer();
}  // namespace test

}  // namespace audio
