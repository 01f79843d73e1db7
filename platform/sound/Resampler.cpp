// One channel's rate conversion over libspeexdsp.
#include "sound/Resampler.h"

#include <speex/speex_resampler.h>

namespace sound {
namespace {
constexpr int kQuality = 5;
}

Resampler::Resampler(uint32_t fromRate, uint32_t toRate) : fromRate_(fromRate), toRate_(toRate) {
    // With equal rates, a zero rate or a failed init, state_ stays null: Convert then copies the
    // input if the rates match and otherwise appends nothing.
    if (fromRate == toRate || fromRate == 0 || toRate == 0) return;
    int error = 0;
    state_ = speex_resampler_init(1, fromRate, toRate, kQuality, &error);
    if (error != RESAMPLER_ERR_SUCCESS) state_ = nullptr;
    // Skips the filter's leading latency, so the first output is sound, not padding.
    if (state_ != nullptr) speex_resampler_skip_zeros(state_);
}

Resampler::~Resampler() {
    if (state_ != nullptr) speex_resampler_destroy(state_);
}

void Resampler::Convert(const float* in, size_t count, std::vector<float>& out) {
    if (state_ == nullptr) {
        if (fromRate_ == toRate_) out.insert(out.end(), in, in + count);
        return;
    }
    while (count > 0) {
        const size_t had = out.size();
        auto inLength = static_cast<spx_uint32_t>(count);
        // Room for the expected output plus a margin: 441 samples from 44100 to 48000 give 480 +
        // 16 = 496. The call replaces outLength with the count written, and the second resize cuts
        // `out` to that.
        auto outLength = static_cast<spx_uint32_t>(count * toRate_ / fromRate_ + 16);
        out.resize(had + outLength);
        speex_resampler_process_float(state_, 0, in, &inLength, out.data() + had, &outLength);
        out.resize(had + outLength);
        // Without this, a call that takes no input would repeat forever.
        if (inLength == 0) break;
        in += inLength;
        count -= inLength;
    }
}

}  // namespace sound
