// The received sound of the stand-ins of the closed SDKs, mixed and played: each source (a played stream, another
// member of a voice meeting) has its queue of Opus frames (sound/JitterQueue.h) and its decoder; every 20 ms of the
// clock layer one frame of each source that plays is mixed, the gain applied, and the mix written to a render
// endpoint of the audio endpoint layer (the speaker selected; without one, the machine's default sink, the sound
// server's default; with neither nothing is heard, though the sources still play on in time).
//
// The mixing thread runs while there are sources: a source that sent nothing for kIdleMs leaves, and the thread ends
// with the last one (so an idle process keeps no thread and no stream of the sound server).
//
// Threads: every method is safe from any thread and takes only this object's lock (callers may hold theirs: a router's
// or a cloud's). The mixing thread is the object's own and writes to the endpoint without the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/JitterQueue.h"
#include "sound/SoundPacket.h"
#include "sound/VoiceCodec.h"
#include "win/Clock.h"

namespace sound {

class SpeakerOutput;

class SpeakerMix {
public:
    static constexpr uint64_t kIdleMs = 1000;

    SpeakerMix();
    ~SpeakerMix();
    SpeakerMix(const SpeakerMix&) = delete;
    SpeakerMix& operator=(const SpeakerMix&) = delete;

    // The render endpoint to play on: an endpoint id, or empty for the machine's default sink.
    void SetEndpoint(const std::string& endpointId);
    // The gain of the whole mix (1: as received; 0: nothing is heard).
    void SetGain(float gain);
    // A source's frame, in any order within what the queue bounds.
    void Push(const std::string& source, Packet packet);
    // The source is no longer heard, from the next frame on.
    void Remove(const std::string& source);
    void RemoveAll();

    // The delay of a source's sound from its capture to the speaker, as of its last frame mixed (the speaker's buffer
    // included); 0 for a source not heard.
    uint64_t DelayOf(const std::string& source) const;

    // What was played, for tests and the benchmark.
    struct Figures {
        std::vector<std::string> sources;  // the sources now (heard, or waiting for their next frames)
        uint64_t mixedFrames = 0;          // frames of at least one source written
        uint64_t lastCaptureMs = 0;        // the capture time of the newest frame written, and when it was written
        uint64_t lastWrittenMs = 0;
        uint64_t delayMsSum = 0;  // over the mixed frames: from the capture of the newest frame in it to its writing
        std::string endpointId;   // the endpoint written to ("" while none)
    };
    Figures Read() const;

private:
    struct Source {
        JitterQueue queue;
        VoiceDecoder decoder;
        uint64_t lastPushMs = 0;
        uint64_t delayMs = 0;
    };

    void Run();
    // With mutex_ held: one frame of the mix into mix_; whether any source gave a frame.
    bool MixLocked(uint64_t nowMs, uint64_t* captureMs);
    // Ends a finished thread before a new one starts (mutex_ held).
    void StartThreadLocked();

    mutable std::mutex mutex_;
    win::TimedCondition wake_;
    std::map<std::string, std::unique_ptr<Source>> sources_;
    std::string endpointId_;
    uint64_t endpointChange_ = 0;  // counts SetEndpoint calls: the thread reopens its output when it moves
    float gain_ = 1.0f;
    bool stop_ = false;
    bool running_ = false;  // the thread runs
    std::thread thread_;
    std::vector<float> mix_;
    std::vector<float> frame_;
    Figures figures_;
};

}  // namespace sound
