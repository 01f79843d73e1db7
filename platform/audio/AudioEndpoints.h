// The machine's synthetic audio endpoints, shared by the MMDevice and waveIn stand-ins, and the test control that
// adds, unplugs and scripts them.
//
// Behaviour relied on: endpoints keep the order they were added in; an unplugged endpoint is still found by id but
// is no longer active; a capture endpoint with a waveIn name is also a waveIn device, whose product name is the
// first 31 characters of that name (as the real driver's are, inside the endpoint's friendly name).
// Not provided: endpoint states other than active and unplugged, property keys other than the friendly name.
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace audio {

enum class DataFlow { Render = 0, Capture = 1 };

struct EndpointSpec {
    std::string id;    // the endpoint id (also the device's id on the vendor road)
    std::string name;  // friendly name
    DataFlow flow = DataFlow::Capture;
    std::string waveInName;  // capture endpoints: the waveIn device's name (empty: no waveIn device)
};

struct EndpointState {
    EndpointSpec spec;
    bool present = true;
};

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
// Removes every endpoint, failure and short-buffer request.
void Reset();
}  // namespace test

}  // namespace audio
