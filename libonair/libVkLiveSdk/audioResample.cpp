// Resampling of local audio blocks to 16 kHz, 16-bit mono with libobs's audio resampler.
#include "libVkLiveSdk/audioResample.h"

#include <cstdio>
#include <cstring>

#include "libVkLiveSdk/videoProcesse.h"
#include "util/OnairLog.h"
#include "win/Clock.h"

// Converts audio blocks through one libobs resampler that is created on first use and rebuilt when
// a block's channels, format or rate change. resample() calls init() itself when there is no
// resampler yet. A source already in the target layout gets no resampler but a state that makes
// later calls return early. The resampler and the source layout are kept between calls without a
// lock here, so calls on one object must not overlap.
#define LOG_INIT_CHANNEL "resample init channel(%d) error"
#define LOG_INIT_NOT_RESAMPLE "resample init not resample."
#define LOG_INIT_CREATE_FAIL "resample init crate failed."
#define LOG_NULL_INPUT "resample input data is null."
#define LOG_NOT_RESAMPLE "resample not resample."
#define LOG_NOT_INIT "resample not init.%s"
#define LOG_CHANNEL_ERROR "resample channel error. %s"
#define LOG_BAD_FORMAT "resample not support format:%d channel:%d %s"
#define LOG_SAME_FORMAT "not resample %s"
#define LOG_RESAMPLE "audio.resample %s"
#define LOG_FAILED "resample failed. %s to outSize:%u/%u"
#define FMT_AUDIO_ARGS "in.args.audio id:%u (ch:%u fmt:%u frames:%u sample:%u src_t:%s data.len:%u/%u)"

namespace NS_VelkanliveSdk {

namespace {

constexpr int kMaxChannels = 10;
constexpr uint64_t kLogEverySec = 60;

// The default covers the 32-bit integer and float formats.
uint32_t BytesPerSample(int format) {
    switch (format) {
        case AUDIO_FORMAT_U8BIT:
        case AUDIO_FORMAT_U8BIT_PLANAR:
            return 1;
        case AUDIO_FORMAT_16BIT:
        case AUDIO_FORMAT_16BIT_PLANAR:
            return 2;
        default:
            return 4;
    }
}

}  // namespace

audioResample::audioResample(uint32_t id) : id_(id), createdSec_(win::NowMs() / 1000) {}

audioResample::~audioResample() { destroyResampler(); }

// The first non-zero id stays; later ones are ignored.
void audioResample::keepId(uint32_t id) {
    if (id_ == 0 && id != 0) id_ = id;
}

// Clearing the pointer makes a repeated call harmless and tells resample() to set up again.
void audioResample::destroyResampler() {
    if (resampler_ != nullptr) audio_resampler_destroy(resampler_);
    resampler_ = nullptr;
}

// Returns 0 when a resampler was created, 1 when the block already has the target layout and -1 on
// failure. A null block counts as zero channels and fails.
int audioResample::init(uint32_t id, const avmanager::RawAudioBlock* block) {
    keepId(id);
    const int channels = block != nullptr ? block->channels : 0;
    if (channels <= 0 || channels > kMaxChannels) {
        ONAIR_LOGE(LOG_INIT_CHANNEL, channels);
        state_ = kFailed;
        return -1;
    }
    if (channels == kTargetChannels && block->format == kTargetFormat &&
        static_cast<uint32_t>(block->sampleRate) == kTargetRate) {
        ONAIR_LOGW(LOG_INIT_NOT_RESAMPLE);
        state_ = kNoConversion;
        return 1;
    }
    // Releases the resampler of an earlier init() before the pointer is overwritten.
    destroyResampler();
    srcRate_ = static_cast<uint32_t>(block->sampleRate);
    srcFormat_ = block->format;
    srcChannels_ = channels;
    struct resample_info src = {srcRate_, static_cast<enum audio_format>(srcFormat_),
                                static_cast<enum speaker_layout>(channels)};
    struct resample_info dst = {kTargetRate, static_cast<enum audio_format>(kTargetFormat), SPEAKERS_MONO};
    resampler_ = audio_resampler_create(&dst, &src);
    if (resampler_ == nullptr) {
        ONAIR_LOGE(LOG_INIT_CREATE_FAIL);
        state_ = kFailed;
        return -1;
    }
    state_ = kNotSetUp;
    return 0;
}

// On entry *size is the capacity of out in bytes; after a conversion it is the number of bytes
// written. Calls that return -1 leave it unchanged.
int audioResample::resample(uint32_t id, const avmanager::RawAudioBlock* block, uint8_t* out, uint32_t* size) {
    keepId(id);
    if (block == nullptr || block->data == nullptr || out == nullptr || size == nullptr) {
        ONAIR_LOGE(LOG_NULL_INPUT);
        return -1;
    }
    char text[256];
    std::snprintf(text, sizeof(text), FMT_AUDIO_ARGS, id_, static_cast<unsigned>(block->channels),
                  static_cast<unsigned>(block->format), static_cast<unsigned>(block->frames),
                  static_cast<unsigned>(block->sampleRate), FrameSourceKindName(block->sourceKinds),
                  static_cast<unsigned>(block->size), *size);
    // Here 0 means that nothing was converted: out and *size are untouched.
    if (state_ == kNoConversion) {
        ONAIR_LOGW(LOG_NOT_RESAMPLE);
        return 0;
    }
    if (resampler_ == nullptr && init(id, block) != 0) {
        ONAIR_LOGE(LOG_NOT_INIT, text);
        return -1;
    }
    const int channels = block->channels;
    if (channels <= 0 || channels > kMaxChannels) {
        ONAIR_LOGE(LOG_CHANNEL_ERROR, text);
        state_ = kFailed;
        return -1;
    }
    // In libobs's enum order this range takes in interleaved 32-bit and float samples, but not
    // their planar forms.
    if (block->format < AUDIO_FORMAT_U8BIT || block->format > AUDIO_FORMAT_16BIT_PLANAR) {
        ONAIR_LOGE(LOG_BAD_FORMAT, block->format, channels, text);
        return -1;
    }
    const uint32_t bytes = BytesPerSample(block->format);
    // A resampler is bound to the source layout it was created with, so any difference needs a new
    // one.
    if (channels != srcChannels_ || block->format != srcFormat_ ||
        static_cast<uint32_t>(block->sampleRate) != srcRate_) {
        destroyResampler();
        const int again = init(id, block);
        if (state_ == kNoConversion) {
            ONAIR_LOGE(LOG_SAME_FORMAT, text);
            return -1;
        }
        if (again != 0) return -1;
    }
    const uint32_t length = static_cast<uint32_t>(block->size);
    // For 3840 bytes of 16-bit stereo: 3840 / 2 / 2 = 960 frames.
    const uint32_t frames = length / bytes / static_cast<uint32_t>(channels);
    const uint8_t* planes[MAX_AV_PLANES] = {};
    // Planar data holds the channels one after another, so in that example the second plane starts
    // at byte 1920. For interleaved data the resampler reads only the first plane, which is the
    // whole block.
    for (int i = 0; i < channels && i < MAX_AV_PLANES; ++i)
        planes[i] = block->data + static_cast<size_t>(i) * (length / static_cast<uint32_t>(channels));
    const uint64_t now = win::NowMs() / 1000;
    // The first conversion is logged at once, then at most one a minute.
    if (!logged_ || now - lastLogSec_ >= kLogEverySec) {
        logged_ = true;
        lastLogSec_ = now;
        ONAIR_LOGD(LOG_RESAMPLE, text);
    }
    uint8_t* output[MAX_AV_PLANES] = {};
    uint32_t outFrames = 0;
    uint64_t offset = 0;
    const bool done = audio_resampler_resample(resampler_, output, &outFrames, &offset, planes, frames);
    // A mono 16-bit frame takes two bytes: 320 output frames need a capacity of at least 640.
    if (!done || 2 * outFrames > *size) {
        ONAIR_LOGE(LOG_FAILED, text, outFrames, 2 * outFrames);
        return -1;
    }
    // The output buffer belongs to the resampler and is reused by its next call, so the samples
    // are copied out now.
    std::memcpy(out, output[0], 2 * size_t{outFrames});
    *size = 2 * outFrames;
    return 0;
}

}  // namespace NS_VelkanliveSdk
