// A recording of one source of a sound server (a null sink's monitor: what the sink is given to play), straight from
// the server at its address, for tests that check what a process played there. Mono float at 48 kHz, kept from the
// start; a test reads the last stretch and measures its tones (support/ToneFrequency.h).
//
// Threads: any thread; the samples arrive on the recording's connection thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace audio {
class PulseConnection;
class PulseStream;
}  // namespace audio

namespace vktest {

class SinkRecording {
public:
    static constexpr int kRate = 48000;

    // Records `source` ("<sink>.monitor") of the server at `address` ("unix:<socket>"); Ok() says whether it runs.
    SinkRecording(const std::string& address, const std::string& source);
    ~SinkRecording();
    SinkRecording(const SinkRecording&) = delete;
    SinkRecording& operator=(const SinkRecording&) = delete;

    bool Ok() const { return stream_ != nullptr; }
    const std::string& Error() const { return error_; }
    // The last `ms` milliseconds recorded (fewer when not yet recorded).
    std::vector<float> Last(int ms) const;
    // Waits (real time, at most limitMs) until `ms` milliseconds more than now are recorded, then answers them.
    std::vector<float> Next(int ms, uint64_t limitMs = 20'000) const;
    // Waits (real time, at most limitMs) until the last `ms` milliseconds hold `frequency` above `minDb` (or, with
    // `above` false, stay below it); whether they did, with the last level measured in `levelDb`.
    bool WaitForLevel(double frequency, int ms, double minDb, bool above, uint64_t limitMs,
                      double* levelDb = nullptr) const;

private:
    std::shared_ptr<audio::PulseConnection> connection_;
    std::unique_ptr<audio::PulseStream> stream_;
    std::string error_;
    mutable std::mutex mutex_;
    std::vector<float> samples_;
};

}  // namespace vktest
