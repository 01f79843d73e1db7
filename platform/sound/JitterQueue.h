// The frames of one received sound source waiting to be played: put back in sequence order, started once a few are
// there (so that packets arriving unevenly still play evenly), a lost packet concealed, a late one dropped, and a
// queue grown past its bound (a receiver that stalled) cut back to its start, so the delay stays small.
//
// Threads: one thread at a time (its owner guards it).
#pragma once

#include <cstdint>
#include <map>

#include "sound/SoundPacket.h"
#include "sound/VoiceCodec.h"

namespace sound {

class JitterQueue {
public:
    // Frames queued before a source starts (again) to play; frames beyond which the oldest are dropped.
    static constexpr size_t kStartFrames = 2;
    static constexpr size_t kMaxFrames = 10;

    void Push(Packet packet);
    // The next frame to play into `frame` (kFrameSamples samples): true with a frame decoded or concealed, false
    // (and silence) while the queue fills.
    bool Next(VoiceDecoder& decoder, float* frame);
    size_t Queued() const { return queued_.size(); }
    bool Playing() const { return playing_; }
    // The capture time of the last frame decoded; 0 before any.
    uint64_t LastCaptureMs() const { return lastCaptureMs_; }
    // Packets dropped as late or beyond the bound, and frames concealed.
    uint64_t Dropped() const { return dropped_; }
    uint64_t Concealed() const { return concealed_; }

private:
    std::map<uint32_t, Packet> queued_;  // by number
    bool playing_ = false;
    bool started_ = false;  // a frame was played: numbers below next_ are late
    uint32_t next_ = 0;
    uint64_t lastCaptureMs_ = 0;
    uint64_t dropped_ = 0;
    uint64_t concealed_ = 0;
};

}  // namespace sound
