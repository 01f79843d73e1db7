// Plays the remote participants' audio while no microphone is open: each block is converted to 48 kHz mono 16-bit,
// passed through the speech-quality kit's playback processing (16 kHz mono 16-bit out) and queued; a render thread of
// its own plays the queue, oldest first, on the player library's audio renderer. The device manager makes one on
// first use and drops it when the microphone opens; the last reference releases it.
//
// Threads: renderAudio on the SDK's audio callback thread (the whole intake under the lock); the render thread takes
// the lock only to peek at and remove the oldest block and plays without it. The destructor joins the render thread.
#pragma once

#include <media-io/audio-resampler.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "avmanager/avhandle/SqeContext.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "win/Semaphore.h"

namespace playersdk {
class AudioRenderer;
}

namespace avmanager {

class AudioRender {
public:
    static constexpr uint64_t kRenderWaitMs = 50;
    // The queue keeps at most one second of processed audio; the oldest blocks go first.
    static constexpr size_t kMaxQueuedBytes = 32000;

    AudioRender();
    // Stops the render thread and frees what is queued.
    ~AudioRender();
    AudioRender(const AudioRender&) = delete;
    AudioRender& operator=(const AudioRender&) = delete;

    // One remote block: sample rate, channel layout, samples per channel, sample format (libobs numbering) and the
    // interleaved samples. Ignored after release.
    void renderAudio(const NS_VelkanliveSdk::AudioFrame& frame);

    bool renderThreadStarted();
    size_t queuedBlocks();

private:
    void release();
    bool convert(const NS_VelkanliveSdk::AudioFrame& frame, uint8_t** out, uint32_t* frames);
    void renderThread();

    std::mutex mutex_;
    bool running_ = false;
    bool released_ = false;
    bool kitTried_ = false;
    bool kitOpen_ = false;
    std::deque<std::vector<uint8_t>> queue_;
    size_t queuedBytes_ = 0;
    std::thread thread_;
    std::unique_ptr<SqeContext> kit_;
    win::Semaphore wake_;
    audio_resampler_t* resampler_ = nullptr;
    struct resample_info from_ = {};

    // The render thread's own.
    std::unique_ptr<playersdk::AudioRenderer> renderer_;
    bool rendererTried_ = false;
    bool rendererReady_ = false;
};

}  // namespace avmanager
