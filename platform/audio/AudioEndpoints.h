// The audio endpoints shared by the MMDevice and waveIn stand-ins: the synthetic ones, with the test control that
// adds, unplugs and scripts them, and after them the machine's, from its sound server (audio/SoundServer.h).
//
// Behaviour relied on: synthetic endpoints keep the order they were added in; an unplugged one is still found by id
// but is no longer active; a capture endpoint with a waveIn name is also a waveIn device, whose product name is the
// first 31 characters of that name (as the real driver's are, inside the endpoint's friendly name). Every endpoint
// has a shared-mode mix format (32-bit float; synthetic ones stereo 48 kHz extensible unless a test sets another) and
// may be the default of its flow for some roles; a synthetic render endpoint plays nothing until a test plays a tone
// or silence on it.
//
// The machine's endpoints: the server's sources are capture endpoints (each also a waveIn device named by its
// description), its sinks render endpoints whose loopback is the sink's monitor; ids are the server's names,
// friendly names its descriptions. A synthetic default wins over the server's. An endpoint the server removes is no
// longer found (streams on it end as on an unplug); watchers hear of it.
// Not provided: endpoint states other than active and unplugged, property keys other than the friendly name, volume
// and mute of synthetic endpoints.
//
// Threads: every function is safe from any thread (the first may wait for the sound server, at most its time limit).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace audio {

enum class DataFlow { Render = 0, Capture = 1 };
enum class Role { Console = 0, Multimedia = 1, Communications = 2 };
// What a render endpoint plays (what its loopback stream carries).
enum class Playing { Nothing, Tone, Silence };

// The shared-mode mix format of an endpoint; samples are always 32-bit float.
struct MixFormat {
    uint16_t channels = 2;
    uint32_t sampleRate = 48000;
    bool extensible = true;
    uint32_t channelMask = 0x3;
};

struct EndpointSpec {
    std::string id;    // the endpoint id (also the device's id on the vendor road)
    std::string name;  // friendly name
    DataFlow flow = DataFlow::Capture;
    std::string waveInName;  // capture endpoints: the waveIn device's name (empty: no waveIn device)
};

struct EndpointState {
    EndpointSpec spec;
    bool present = true;
    MixFormat mix;
    Playing playing = Playing::Nothing;
    bool machine = false;  // one of the sound server's
    std::string monitor;   // machine render endpoints: the server's source that carries what it plays
    int volume = 100;      // machine endpoints: percent of the normal volume
    bool muted = false;
};

// What an endpoint watcher hears: a machine endpoint added (true) or removed (false).
using EndpointWatcher = std::function<void(const EndpointState& endpoint, bool added)>;

class AudioEndpoints {
public:
    // A copy of the endpoint with that id.
    static std::optional<EndpointState> Find(const std::string& id);
    // The present capture endpoints that are waveIn devices, in waveIn index order.
    static std::vector<EndpointSpec> WaveInDevices();
    // The code a named call answers instead of its own result, when a test scripted one.
    static std::optional<uint32_t> Failure(const std::string& call);
    // Bytes the next filled waveIn buffer holds when a test asked for short buffers (consumes one).
    static std::optional<uint32_t> TakeShortBuffer();
    // Where a synthetic device's thread, woken for its period, waits while a test holds the devices' threads.
    static void WaitWhileHeld();
    // The present endpoints of a flow, in the order they were added.
    static std::vector<EndpointState> Active(DataFlow flow);
    // The default endpoint of a flow for a role, when one is set and present.
    static std::optional<EndpointState> Default(DataFlow flow, Role role);
    // Audio clients counted by the client stand-in while they live.
    static void ClientOpened(int delta);
    // Frames released on an endpoint's render service (what a render client wrote), recorded for tests.
    static void RenderReleased(const std::string& id, uint32_t frames);

    // The machine's endpoints of a flow.
    static std::vector<EndpointState> Machine(DataFlow flow);
    // A machine endpoint's volume (percent of the normal volume) and mute; false when the server refused, did not
    // answer in time, or has no such endpoint.
    static bool SetVolume(const std::string& id, int percent);
    static bool SetMute(const std::string& id, bool mute);
    // Calls `watcher` (on the sound server's thread; it must not call back into the layer) for every machine endpoint
    // added or removed from now on; answers a token for Unwatch.
    static uint64_t Watch(EndpointWatcher watcher);
    static void Unwatch(uint64_t token);
};

namespace test {
void AddEndpoint(const EndpointSpec& spec);
void Unplug(const std::string& id);
void Replug(const std::string& id);
// Makes every call named `call` answer `code` until ClearFailures.
void FailCall(const std::string& call, uint32_t code);
void ClearFailures();
// The next `count` waveIn buffers are filled with only `bytes` bytes.
void ShortBuffers(int count, uint32_t bytes);
// Holds the synthetic capture devices' threads, as a busy machine does: a thread woken for its period waits until
// the hold ends before it delivers, so its period comes late. HeldThreads: the threads waiting so now.
void HoldDeviceThreads(bool hold);
int HeldThreads();
// Makes an endpoint the default of its flow for `role` (an empty id: no default).
void SetDefault(DataFlow flow, Role role, const std::string& id);
void SetMixFormat(const std::string& id, const MixFormat& mix);
void Play(const std::string& id, Playing playing);
// Audio clients alive now.
int OpenClients();
// Frames released on the endpoint's render services so far.
uint32_t RenderedFrames(const std::string& id);
// Removes every endpoint, default, failure and short-buffer request, and ends a hold of the devices' threads.
void Reset();
}  // namespace test

}  // namespace audio
