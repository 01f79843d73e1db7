// The speech-quality kit: cleans captured speech (echo cancellation against what the speaker plays, noise
// suppression, automatic gain) and prepares what the speaker plays. Stands in for the closed kit compiled into the
// media library, over libspeexdsp's echo canceller, preprocessor and resampler.
//
// Behaviour relied on: Open runs in two steps, the echo canceller (1) and the preprocessor bound to it (2), each able
// to fail; processing works only after both. The near end takes 48 000 Hz mono 16-bit captured audio and writes at most
// kMaxNearOutBytes of 16 000 Hz mono 16-bit processed audio (whole 10 ms frames; what does not fill a frame waits for
// the next call). The far end takes 16 000 Hz mono 16-bit audio about to be played and returns it as 48 000 Hz mono
// (960 bytes per 320); playback takes 48 000 Hz mono and returns 16 000 Hz mono. What the far end and playback take
// becomes the echo reference that the near end cancels, oldest first, 10 ms per near-end frame (at most one second is
// kept). In pass-through mode (SpeechKitControls) the steps only change the rate.
//
// Not provided: other rates or channel counts, voice activity reports, dereverberation, clock-drift compensation.
//
// Threads: one thread at a time (the owner's lock guards it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

struct SpeexEchoState_;
struct SpeexPreprocessState_;
struct SpeexResamplerState_;

namespace speechkit {

class SpeechKit {
public:
    static constexpr uint32_t kCaptureRate = 48000;
    static constexpr uint32_t kProcessRate = 16000;
    static constexpr size_t kFrameSamples = 160;  // 10 ms at kProcessRate
    static constexpr size_t kMaxNearOutBytes = 1024;
    static constexpr size_t kFilterSamples = 2048;  // echo tail of 128 ms

    SpeechKit();
    ~SpeechKit();  // closes
    SpeechKit(const SpeechKit&) = delete;
    SpeechKit& operator=(const SpeechKit&) = delete;

    // Step 1: the echo canceller. False when it cannot be made.
    bool OpenEchoCanceller();
    // Step 2: the preprocessor (noise suppression, gain, residual echo suppression), bound to step 1. False when it
    // cannot be made or step 1 did not open.
    bool OpenPreprocessor();
    bool IsOpen() const;
    void Close();

    // Near end: `bytes` of 48 kHz mono 16-bit in; up to `*outBytes` (at most kMaxNearOutBytes) of 16 kHz out, the
    // count written back. False when not open.
    bool ProcessNearEnd(const uint8_t* in, size_t bytes, uint8_t* out, size_t* outBytes);
    // Far end: 16 kHz mono 16-bit in (kept as echo reference); 48 kHz mono out, its length and rate written back
    // (`*outBytes` is the room in `out`). False when not open or out of room.
    bool ProcessFarEnd(const uint8_t* in, size_t bytes, uint8_t* out, size_t* outBytes, uint32_t* outRate);
    // Playback: 48 kHz mono 16-bit in; 16 kHz mono out (kept as echo reference). False when not open or out of room.
    bool ProcessPlayback(const uint8_t* in, size_t bytes, uint8_t* out, size_t* outBytes);

    // Echo reference samples waiting.
    size_t ReferenceSamples() const { return reference_.size(); }

private:
    bool Resample(SpeexResamplerState_* resampler, const int16_t* in, size_t samples, std::vector<int16_t>* out);
    void KeepReference(const int16_t* samples, size_t count);

    bool passThrough_ = false;
    SpeexEchoState_* echo_ = nullptr;
    SpeexPreprocessState_* preprocess_ = nullptr;
    SpeexResamplerState_* down_ = nullptr;  // 48 kHz to 16 kHz, near end
    SpeexResamplerState_* up_ = nullptr;    // 16 kHz to 48 kHz, far end
    SpeexResamplerState_* playDown_ = nullptr;
    std::vector<int16_t> nearPending_;  // 16 kHz samples short of a frame
    std::deque<int16_t> reference_;
};

}  // namespace speechkit
