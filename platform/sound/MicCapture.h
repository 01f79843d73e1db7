// A microphone captured for the stand-ins' sound: an endpoint of the audio endpoint layer (a sound server's source or
// a synthetic endpoint) opened in shared mode, its packets mixed down to one channel, brought to 48 kHz and cut into
// frames of 20 ms, each handed on with the time its first sample was captured (clock layer, milliseconds), each
// time after the one before.
//
// When the endpoint goes away (unplugged, removed from the sound server) the capture ends and says so once.
//
// Threads: Start and Stop on any thread, one at a time; frames and the end are handed on on the capture's own thread,
// which ends with Stop (Stop must not be called from it).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioEndpoints.h"
#include "win/Event.h"

namespace audio {
class AudioClient;
class CaptureClient;
}  // namespace audio

namespace sound {

class Resampler;

class MicCapture {
public:
    using FrameFn = std::function<void(const float* frame, uint64_t captureMs)>;
    using EndFn = std::function<void()>;

    MicCapture(FrameFn frames, EndFn ended);
    ~MicCapture();
    MicCapture(const MicCapture&) = delete;
    MicCapture& operator=(const MicCapture&) = delete;

    // Starts capturing the endpoint (empty: the default capture endpoint of `role`), stopping what ran before; false
    // when it cannot be opened (nothing runs then).
    bool Start(const std::string& endpointId, audio::Role role);
    void Stop();
    bool Running() const { return running_.load(); }
    // The endpoint captured (or last captured).
    std::string EndpointId() const;

private:
    void Run();
    // Reads every packet there is; false once the endpoint is gone.
    bool Drain();
    // Adds a packet's sound to what waits; hands on the whole frames, timed by when the last packet arrived.
    void Append(const float* samples, uint32_t frames, uint32_t flags);
    void HandOn(uint64_t endMs);

    const FrameFn frames_;
    const EndFn ended_;
    std::mutex controlMutex_;  // Start and Stop
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    win::EventHandle event_;
    std::shared_ptr<audio::AudioClient> client_;
    std::shared_ptr<audio::CaptureClient> capture_;
    mutable std::mutex idMutex_;
    std::string endpointId_;
    // The capture thread's own.
    uint16_t channels_ = 1;
    uint32_t rate_ = 0;
    std::unique_ptr<Resampler> resampler_;
    std::vector<float> mono_;
    std::vector<float> pending_;   // 48 kHz samples not yet a whole frame
    uint64_t pendingStartMs_ = 0;  // the capture time of pending_'s first sample
    bool timed_ = false;
    bool handedOn_ = false;      // a frame was handed on since Start
    uint64_t lastHandedMs_ = 0;  // the time of the last frame handed on
};

}  // namespace sound
