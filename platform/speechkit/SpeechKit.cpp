// The speech-quality kit over libspeexdsp.
#include "speechkit/SpeechKit.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "speechkit/SpeechKitControls.h"

namespace speechkit {

namespace {

// Cleans captured speech and converts audio between 48 kHz and 16 kHz with libspeexdsp.
// OpenEchoCanceller makes the echo state and the resamplers, then OpenPreprocessor binds noise
// suppression and gain to that echo state. The three processing paths meet in reference_: far end
// and playback append what will be heard, and the near end takes it off frame by frame to cancel
// it from the microphone's sound. In pass-through mode the echo state, the preprocessor and the
// reference are left out and only the rate changes.
constexpr int kResampleQuality = 5;
constexpr size_t kMaxReferenceSamples = SpeechKit::kProcessRate;  // one second
constexpr int kNoiseSuppressDb = -25;
constexpr int kAgcMaxGainDb = 12;
constexpr float kAgcLevel = 8000.0f;

// The error code is not passed on: callers test the returned pointer, which is null on failure.
SpeexResamplerState_* MakeResampler(uint32_t from, uint32_t to) {
    int error = 0;
    return speex_resampler_init(1, from, to, kResampleQuality, &error);
}

void Record(const char* what, size_t bytes) {
    SpeechKitControls::Instance().RecordCall(std::string(what) + "(" + std::to_string(bytes) + ")");
}

}  // namespace

// The mode is read once here, so a later change of the controls does not reach a kit that already
// exists.
SpeechKit::SpeechKit() : passThrough_(SpeechKitControls::Instance().PassThrough()) {}

SpeechKit::~SpeechKit() { Close(); }

bool SpeechKit::OpenEchoCanceller() {
    SpeechKitControls::Instance().RecordCall("open1");
    // Taking the scripted failure also clears it, and nothing has been made yet, so the next call
    // can succeed.
    if (SpeechKitControls::Instance().TakeStepFailure(1)) return false;
    if (echo_ == nullptr && !passThrough_) {
        echo_ = speex_echo_state_init(static_cast<int>(kFrameSamples), static_cast<int>(kFilterSamples));
        if (echo_ == nullptr) return false;
        int rate = static_cast<int>(kProcessRate);
        speex_echo_ctl(echo_, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    }
    // The null checks make a repeated call harmless: what exists is kept with its filter history,
    // and after a partial failure only the missing pieces are made.
    if (down_ == nullptr) down_ = MakeResampler(kCaptureRate, kProcessRate);
    if (up_ == nullptr) up_ = MakeResampler(kProcessRate, kCaptureRate);
    if (playDown_ == nullptr) playDown_ = MakeResampler(kCaptureRate, kProcessRate);
    return down_ != nullptr && up_ != nullptr && playDown_ != nullptr;
}

bool SpeechKit::OpenPreprocessor() {
    SpeechKitControls::Instance().RecordCall("open2");
    if (SpeechKitControls::Instance().TakeStepFailure(2)) return false;
    // The near-end resampler comes from step 1, so its absence means step 1 has not got that far.
    // This test also covers pass-through, where no echo state exists to check.
    if (down_ == nullptr) return false;
    if (passThrough_ || preprocess_ != nullptr) return true;
    if (echo_ == nullptr) return false;
    preprocess_ = speex_preprocess_state_init(static_cast<int>(kFrameSamples), static_cast<int>(kProcessRate));
    if (preprocess_ == nullptr) return false;
    int on = 1;
    int suppress = kNoiseSuppressDb;
    int maxGain = kAgcMaxGainDb;
    float level = kAgcLevel;
    speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppress);
    speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_AGC, &on);
    speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_AGC_LEVEL, &level);
    speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_AGC_MAX_GAIN, &maxGain);
    // The preprocessor reads the echo state to suppress the echo that cancellation leaves. It
    // holds that pointer from now on, so the echo state must outlive it; Close destroys the
    // preprocessor first.
    speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_ECHO_STATE, echo_);
    return true;
}

// Pass-through never makes a preprocessor, so there the near-end resampler alone decides.
bool SpeechKit::IsOpen() const { return down_ != nullptr && (passThrough_ || preprocess_ != nullptr); }

void SpeechKit::Close() {
    // With nothing open the call leaves no record, so the destructor after an explicit Close does
    // not log a second "close".
    if (echo_ == nullptr && preprocess_ == nullptr && down_ == nullptr && up_ == nullptr && playDown_ == nullptr)
        return;
    SpeechKitControls::Instance().RecordCall("close");
    if (preprocess_ != nullptr) speex_preprocess_state_destroy(preprocess_);
    if (echo_ != nullptr) speex_echo_state_destroy(echo_);
    for (SpeexResamplerState_* resampler : {down_, up_, playDown_}) {
        if (resampler != nullptr) speex_resampler_destroy(resampler);
    }
    preprocess_ = nullptr;
    echo_ = nullptr;
    down_ = up_ = playDown_ = nullptr;
    // Leftover samples belong to the stream that ended and must not leak into the next one opened.
    nearPending_.clear();
    reference_.clear();
}

// Appends to `out` and keeps what is already there, which lets the near end add new samples behind
// its pending ones.
bool SpeechKit::Resample(SpeexResamplerState_* resampler, const int16_t* in, size_t samples,
                         std::vector<int16_t>* out) {
    uint32_t inRate = 0;
    uint32_t outRate = 0;
    speex_resampler_get_rate(resampler, &inRate, &outRate);
    // An estimate with 16 samples to spare, as the filter's output count can vary slightly per
    // call: 480 samples from 48 kHz to 16 kHz give 160 + 16 = 176. The vector is cut to the real
    // count afterwards.
    const size_t room = samples * outRate / inRate + 16;
    const size_t start = out->size();
    out->resize(start + room);
    spx_uint32_t inLength = static_cast<spx_uint32_t>(samples);
    spx_uint32_t outLength = static_cast<spx_uint32_t>(room);
    const int result = speex_resampler_process_int(resampler, 0, in, &inLength, out->data() + start, &outLength);
    out->resize(start + outLength);
    return result == RESAMPLER_ERR_SUCCESS;
}

// Beyond one second (16,000 samples) the oldest go first, which bounds the queue when no near-end
// call drains it.
void SpeechKit::KeepReference(const int16_t* samples, size_t count) {
    reference_.insert(reference_.end(), samples, samples + count);
    while (reference_.size() > kMaxReferenceSamples) reference_.pop_front();
}

bool SpeechKit::ProcessNearEnd(const uint8_t* in, size_t bytes, uint8_t* out, size_t* outBytes) {
    Record("near", bytes);
    if (!IsOpen() || in == nullptr || out == nullptr || outBytes == nullptr) return false;
    // Room is counted in samples. The cap of 1024 bytes gives 512, so at most three whole frames
    // of 160 fit, 960 bytes.
    const size_t room = std::min(*outBytes, kMaxNearOutBytes) / 2;
    // Halving the byte count ignores an odd last byte, and the copy avoids reading 16-bit values
    // from a possibly unaligned byte pointer.
    std::vector<int16_t> input(bytes / 2);
    std::memcpy(input.data(), in, input.size() * 2);
    if (!Resample(down_, input.data(), input.size(), &nearPending_)) return false;
    size_t written = 0;
    size_t used = 0;
    int16_t frame[kFrameSamples];
    int16_t far[kFrameSamples];
    auto* target = reinterpret_cast<int16_t*>(out);
    // Only whole frames are processed, since the echo canceller was set up for exactly 160
    // samples. With 400 pending and enough room, two frames go out and 80 samples wait.
    while (nearPending_.size() - used >= kFrameSamples && written + kFrameSamples <= room) {
        const int16_t* near = nearPending_.data() + used;
        if (passThrough_) {
            std::memcpy(frame, near, sizeof(frame));
        } else {
            // When fewer than 160 reference samples wait, the rest of the far frame is silence, so
            // the microphone's sound is still processed when nothing plays.
            const size_t have = std::min(reference_.size(), kFrameSamples);
            std::copy(reference_.begin(), reference_.begin() + static_cast<long>(have), far);
            std::fill(far + have, far + kFrameSamples, 0);
            reference_.erase(reference_.begin(), reference_.begin() + static_cast<long>(have));
            // Cancellation comes first and writes into `frame`; the preprocessor then works on
            // that result in place.
            speex_echo_cancellation(echo_, near, far, frame);
            speex_preprocess_run(preprocess_, frame);
        }
        std::memcpy(target + written, frame, sizeof(frame));
        written += kFrameSamples;
        used += kFrameSamples;
    }
    nearPending_.erase(nearPending_.begin(), nearPending_.begin() + static_cast<long>(used));
    // Audio that found no room is dropped rather than left to grow.
    if (nearPending_.size() > kFrameSamples)
        nearPending_.erase(nearPending_.begin(), nearPending_.end() - kFrameSamples);
    *outBytes = written * 2;
    // Success does not mean output: input too short to complete a frame gives true with a length
    // of 0.
    return true;
}

bool SpeechKit::ProcessFarEnd(const uint8_t* in, size_t bytes, uint8_t* out, size_t* outBytes, uint32_t* outRate) {
    Record("far", bytes);
    if (!IsOpen() || in == nullptr || out == nullptr || outBytes == nullptr) return false;
    std::vector<int16_t> input(bytes / 2);
    std::memcpy(input.data(), in, input.size() * 2);
    // The input is already at 16 kHz, the rate of the echo canceller, so it is kept as it came,
    // before the conversion for the speaker.
    if (!passThrough_) KeepReference(input.data(), input.size());
    std::vector<int16_t> played;
    if (!Resample(up_, input.data(), input.size(), &played)) return false;
    if (played.size() * 2 > *outBytes) return false;
    std::memcpy(out, played.data(), played.size() * 2);
    *outBytes = played.size() * 2;
    if (outRate != nullptr) *outRate = kCaptureRate;
    return true;
}

bool SpeechKit::ProcessPlayback(const uint8_t* in, size_t bytes, uint8_t* out, size_t* outBytes) {
    Record("playback", bytes);
    if (!IsOpen() || in == nullptr || out == nullptr || outBytes == nullptr) return false;
    std::vector<int16_t> input(bytes / 2);
    std::memcpy(input.data(), in, input.size() * 2);
    std::vector<int16_t> played;
    if (!Resample(playDown_, input.data(), input.size(), &played)) return false;
    if (played.size() * 2 > *outBytes) return false;
    // Here the reference is the converted sound, since the input is at 48 kHz. It is kept only
    // after the room check, so a refused call adds nothing.
    if (!passThrough_) KeepReference(played.data(), played.size());
    std::memcpy(out, played.data(), played.size() * 2);
    *outBytes = played.size() * 2;
    return true;
}

}  // namespace speechkit
