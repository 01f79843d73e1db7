// The frames of one received sound source waiting to be played: put back in sequence order, started once enough are
// there (so that packets arriving unevenly still play evenly), a lost packet concealed, a late one dropped, and a
// queue grown past its bound (a receiver that stalled) cut back, so the delay stays small. How many frames a source
// waits for adapts: one to start with, one more after each time the queue ran dry while playing (at most kMaxTarget),
// one fewer after kSteadyFrames played without running dry. A queue that holds more than kSlackFrames beyond what it
// waits for over kTrimFrames frames played (frames that came in a burst after a stall) drops its oldest frame, so the
// delay a burst added does not stay.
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
    // The least and the most frames queued before a source starts (again) to play; frames beyond which the oldest
    // are dropped; frames played without running dry before the wait shrinks by one.
    static constexpr size_t kMinTarget = 1;
    static constexpr size_t kMaxTarget = 4;
    static constexpr size_t kMaxFrames = 10;
    static constexpr uint64_t kSteadyFrames = 250;
    static constexpr size_t kSlackFrames = 2;
    static constexpr uint64_t kTrimFrames = 25;

    void Push(Packet packet);
    // The next frame to play into `frame` (kFrameSamples samples): true with a frame decoded or concealed, false
    // (and silence) while the queue fills.
    bool Next(VoiceDecoder& decoder, float* frame);
    size_t Queued() const { return queued_.size(); }
    // The frames a source waits for now before it plays.
    size_t Target() const { return target_; }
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
    size_t target_ = kMinTarget;
    uint64_t steady_ = 0;  // frames played since the queue last ran dry
    uint64_t over_ = 0;    // frames played in a row with more than the slack queued
};

}  // namespace sound
