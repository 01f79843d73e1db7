// Sample-rate conversion of one channel for the stand-ins' sound (libspeexdsp's resampler): a microphone's rate to
// the frames' 48 kHz, and the frames' rate to a speaker's.
//
// Threads: one thread at a time (its owner guards it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SpeexResamplerState_;

namespace sound {

class Resampler {
public:
    Resampler(uint32_t fromRate, uint32_t toRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Appends the converted samples of `count` input samples to `out` (a copy when both rates are the same).
    void Convert(const float* in, size_t count, std::vector<float>& out);

private:
    SpeexResamplerState_* state_ = nullptr;
    const uint32_t fromRate_;
    const uint32_t toRate_;
};

}  // namespace sound
