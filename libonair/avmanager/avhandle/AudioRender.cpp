// The remote-audio render: block intake, conversion and processing, the render thread and the release.
#include "avmanager/avhandle/AudioRender.h"

#include <exception>

#include "player/AudioRenderer.h"
#include "speechkit/SpeechKit.h"
#include "util/OnairLog.h"

// Plays blocks of remote audio after running them through the speech kit. renderAudio, on the
// caller's thread, converts a block to mono 16-bit, has the kit process it and queues the result;
// the render thread, started by the first processed block, takes blocks off the queue and feeds
// the player's renderer. The mutex guards the queue, the flags, the kit and the resampler, while
// the renderer belongs to the render thread until it is joined. release ends the object for good:
// later blocks are ignored.
#define LOG_UNSUPPORTED_FORMAT "audio render unsupport this format:%d!!!"
#define LOG_KIT_OPEN "open cpve sqe success."
#define LOG_KIT_OPEN_FAIL "open cpve sqe fail."
#define LOG_KIT_NOT_OPEN "cpve seq audio is not open,can not play!!!"
#define LOG_RENDER_ENTER "Enter cpve audio render thread."
#define LOG_RENDER_EXIT "Exit cpve audio render thread."
#define LOG_RENDER_CREATE_FAIL "create playersdk::AudioRenderer exception '%s'"
#define LOG_RENDER_INIT_OK "Cpve init audio render success!"
#define LOG_RENDER_INIT_FAIL "Cpve init audio render fail!"
#define LOG_RELEASE_START "start audio render release."
#define LOG_RELEASE_DONE "audio render release done"

namespace avmanager {

namespace {

constexpr uint32_t kConvertRate = speechkit::SpeechKit::kCaptureRate;
constexpr uint32_t kPlayRate = speechkit::SpeechKit::kProcessRate;
constexpr size_t kKitOutBytes = 1024;

// Only interleaved formats pass, because convert hands the resampler a single plane.
bool Supported(int format) {
    return format == AUDIO_FORMAT_16BIT || format == AUDIO_FORMAT_32BIT || format == AUDIO_FORMAT_FLOAT;
}

}  // namespace

AudioRender::AudioRender() = default;

AudioRender::~AudioRender() { release(); }

void AudioRender::renderAudio(const NS_VelkanliveSdk::AudioFrame& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (released_) return;
    if (!Supported(frame.format)) {
        ONAIR_LOGW(LOG_UNSUPPORTED_FORMAT, frame.format);
        return;
    }
    if (!kitTried_) {
        // Set before the attempt, so the kit is opened once at most; after a failure each later
        // block is dropped with a warning.
        kitTried_ = true;
        kit_ = std::make_unique<SqeContext>();
        kitOpen_ = kit_->initialise() && kit_->open();
        if (kitOpen_)
            ONAIR_LOGI(LOG_KIT_OPEN);
        else
            ONAIR_LOGW(LOG_KIT_OPEN_FAIL);
    }
    if (!kitOpen_) {
        ONAIR_LOGW(LOG_KIT_NOT_OPEN);
        return;
    }
    uint8_t* converted = nullptr;
    uint32_t frames = 0;
    if (!convert(frame, &converted, &frames)) return;
    uint8_t out[kKitOutBytes] = {};
    // Goes in as the buffer's capacity and comes back as the number of bytes written; 0 means
    // there is nothing to play for this block.
    size_t outBytes = sizeof(out);
    // Converted audio is mono with 2 bytes per sample, so 480 frames make 960 bytes.
    if (!kit_->processPlayback(converted, size_t{frames} * 2, out, &outBytes) || outBytes == 0) return;

    if (!thread_.joinable()) {
        // Must be set before the thread starts, as renderThread leaves its loop when it finds
        // running_ false.
        running_ = true;
        thread_ = std::thread(&AudioRender::renderThread, this);
    }
    queue_.emplace_back(out, out + outBytes);
    queuedBytes_ += outBytes;
    // Drops the oldest blocks when playback falls behind, which bounds the delay; the newest block
    // stays even if it alone exceeds the limit.
    while (queuedBytes_ > kMaxQueuedBytes && queue_.size() > 1) {
        queuedBytes_ -= queue_.front().size();
        queue_.pop_front();
    }
    wake_.Post();
}

// Under the lock. A block whose rate, format or layout differs from the resampler's sets it up anew.
bool AudioRender::convert(const NS_VelkanliveSdk::AudioFrame& frame, uint8_t** out, uint32_t* frames) {
    if (frame.data == nullptr || frame.frames <= 0 || frame.sampleRate <= 0 || frame.channels <= 0) return false;
    // The channel count doubles as the libobs layout code: 1 is mono, 2 is stereo.
    const struct resample_info from = {static_cast<uint32_t>(frame.sampleRate), static_cast<audio_format>(frame.format),
                                       static_cast<speaker_layout>(frame.channels)};
    if (resampler_ != nullptr && (from.samples_per_sec != from_.samples_per_sec || from.format != from_.format ||
                                  from.speakers != from_.speakers)) {
        audio_resampler_destroy(resampler_);
        resampler_ = nullptr;
    }
    if (resampler_ == nullptr) {
        const struct resample_info to = {kConvertRate, AUDIO_FORMAT_16BIT, SPEAKERS_MONO};
        resampler_ = audio_resampler_create(&to, &from);
        if (resampler_ == nullptr) return false;
        from_ = from;
    }
    const uint8_t* input[MAX_AV_PLANES] = {frame.data};
    uint8_t* output[MAX_AV_PLANES] = {};
    uint64_t offset = 0;
    // The output memory belongs to the resampler and holds only until its next call, so
    // renderAudio uses it up while still under the lock. A call may succeed and yield no frames
    // yet, which counts as nothing to process.
    if (!audio_resampler_resample(resampler_, output, frames, &offset, input, static_cast<uint32_t>(frame.frames)))
        return false;
    *out = output[0];
    return *out != nullptr && *frames > 0;
}

void AudioRender::renderThread() {
    ONAIR_LOGI(LOG_RENDER_ENTER);
    for (;;) {
        std::vector<uint8_t> block;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Checked ahead of the queue, so after release the remaining blocks are not played.
            if (!running_) break;
            if (!queue_.empty()) {
                block = std::move(queue_.front());
                queuedBytes_ -= block.size();
                queue_.pop_front();
            }
        }
        // Empty blocks are not queued, so this means the queue was empty. The wait happens outside
        // the lock so that renderAudio can add a block.
        if (block.empty()) {
            wake_.WaitFor(kRenderWaitMs);
            continue;
        }
        if (!rendererTried_) {
            try {
                renderer_ = std::make_unique<playersdk::AudioRenderer>();
            } catch (const std::exception& e) {
                ONAIR_LOGE(LOG_RENDER_CREATE_FAIL, e.what());
                std::lock_guard<std::mutex> lock(mutex_);
                // Back to the front to keep the playing order. rendererTried_ is still false, so
                // the next pass tries to create the renderer again.
                queue_.push_front(std::move(block));
                queuedBytes_ += queue_.front().size();
                continue;
            }
            // Init, unlike creation, is tried once; if it fails, later blocks are still taken off
            // the queue but discarded.
            rendererTried_ = true;
            rendererReady_ =
                renderer_->Init(1, kPlayRate, playersdk::kSampleS16, static_cast<unsigned>(block.size()), nullptr) == 0;
            if (rendererReady_)
                ONAIR_LOGI(LOG_RENDER_INIT_OK);
            else
                ONAIR_LOGE(LOG_RENDER_INIT_FAIL);
        }
        if (!rendererReady_) continue;
        playersdk::Samples samples;
        samples.data = block.data();
        samples.size = static_cast<int32_t>(block.size());
        samples.format = playersdk::kSampleS16;
        samples.sampleRate = static_cast<int32_t>(kPlayRate);
        samples.channels = 1;
        // Two bytes per mono sample: a full 1024-byte block holds 512 frames.
        samples.frames = static_cast<int32_t>(block.size() / 2);
        renderer_->Push(&samples);
        renderer_->Play();
    }
    ONAIR_LOGI(LOG_RENDER_EXIT);
}

// Can run twice, as the destructor calls it again: the second pass finds no thread to join and
// null pointers.
void AudioRender::release() {
    ONAIR_LOGI(LOG_RELEASE_START);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        released_ = true;
    }
    wake_.Post();
    // Joined without the lock, because the render thread needs it to see running_ false. The
    // renderer, kit and resampler are torn down only afterwards, when neither the thread nor
    // renderAudio uses them any more.
    if (thread_.joinable()) thread_.join();
    renderer_.reset();
    if (kit_ != nullptr) {
        kit_->close();
        kit_->markClosed();
        kit_.reset();
    }
    queue_.clear();
    queuedBytes_ = 0;
    if (resampler_ != nullptr) audio_resampler_destroy(resampler_);
    resampler_ = nullptr;
    ONAIR_LOGI(LOG_RELEASE_DONE);
}

// Turns false again once release has joined the thread.
bool AudioRender::renderThreadStarted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_.joinable();
}

size_t AudioRender::queuedBlocks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

}  // namespace avmanager
