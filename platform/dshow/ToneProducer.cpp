// The tone of the synthetic microphones.
#include "ToneProducer.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "dshow/Guids.h"
#include "dshow/PixelFormat.h"

namespace dshow {

namespace {
// Fills packets of one fixed size with a sine wave in the connected format. Begin must accept the
// type first, since it sets the rate, channel count and packet size that Produce relies on. The
// phase carries over from packet to packet, so the tone has no jump at their borders.
constexpr double kAmplitude = 0.5;
}  // namespace

REFERENCE_TIME ToneProducer::Begin(const AM_MEDIA_TYPE& type, long bufferBytes) {
    const WAVEFORMATEX* wave = WaveFormatOfType(type);
    // Block size and rate are divisors below, so zeros are refused here; a return of 0 means the
    // type cannot be produced.
    if (wave == nullptr || wave->nBlockAlign == 0 || wave->nSamplesPerSec == 0 ||
        (wave->wBitsPerSample != 16 && wave->wBitsPerSample != 32)) {
        return 0;
    }
    isFloat_ = type.subtype == MEDIASUBTYPE_IEEE_FLOAT;
    if (!isFloat_ && wave->wBitsPerSample != 16) {
        return 0;
    }
    channels_ = wave->nChannels;
    rate_ = static_cast<int>(wave->nSamplesPerSec);
    // Rounds down to whole sample frames: 10 bytes at 4 bytes per frame give 2 frames.
    frames_ = static_cast<size_t>(bufferBytes) / wave->nBlockAlign;
    if (frames_ == 0) {
        return 0;
    }
    packet_.assign(frames_ * wave->nBlockAlign, 0);
    // The packet's duration: 24000 frames at 48000 Hz last 5000000 units of 100 ns, half a second.
    return static_cast<REFERENCE_TIME>(frames_) * kUnitsPerSecond / rate_;
}

void ToneProducer::Produce(int64_t, std::vector<std::span<const uint8_t>>& parts, bool& keyFrame) {
    keyFrame = true;
    const double step = 2 * std::numbers::pi * toneHz_ / rate_;
    uint8_t* out = packet_.data();
    for (size_t i = 0; i < frames_; ++i) {
        const double value = kAmplitude * std::sin(phase_);
        // Wrapping at a full turn keeps the phase small, so precision does not fade over a long
        // run.
        phase_ = std::fmod(phase_ + step, 2 * std::numbers::pi);
        for (int c = 0; c < channels_; ++c) {
            if (isFloat_) {
                const float sample = static_cast<float>(value);
                std::memcpy(out, &sample, sizeof(sample));
                out += sizeof(sample);
            } else {
                // With amplitude 0.5 the peak is 16383, well inside the 16-bit range.
                const int16_t sample = static_cast<int16_t>(value * 32767);
                std::memcpy(out, &sample, sizeof(sample));
                out += sizeof(sample);
            }
        }
    }
    // The span points into packet_, so it holds only until the next Produce or Begin.
    parts.assign(1, std::span<const uint8_t>(packet_));
}

}  // namespace dshow
