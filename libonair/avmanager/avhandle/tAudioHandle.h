// The raw-frame handle of the microphone and the speaker: opens the audio output of the shared microphone/speaker
// context (the first audio handle opens it, the last closes it), runs the context's audio mix and hands every mixed
// block to the SDK's audio callback; cleans the microphone's captured audio with the speech-quality kit before the mix;
// keeps the microphone's volume, mute and loopback; plays loopback and remote audio through its render thread.
//
// Threads: init, uninit, volume, mute, loopback and the callback setter on the device manager's thread; the capture
// callbacks on the capture modules' threads; Mix on the audio output's thread; the render thread is the handle's own;
// renderAudio on any thread. The handle lock guards the kit, the render queue and the initialised flag; the context's
// audio-callback lock guards the audio callback. The process-wide device table and shared output have their own lock.
#pragma once

#include <media-io/audio-io.h>
#include <media-io/audio-resampler.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "avmanager/avhandle/AudioFader.h"
#include "avmanager/avhandle/SqeContext.h"
#include "avmanager/avhandle/tIAudioHandle.h"
#include "common/ObsSource.h"
#include "win/Semaphore.h"

namespace playersdk {
class AudioRenderer;
}

namespace avmanager {

class tAudioHandle : public tIAudioHandle {
public:
    // The render queue keeps at most this many blocks (one second); the oldest go first.
    static constexpr size_t kMaxQueuedBlocks = 100;
    static constexpr uint64_t kRenderWaitMs = 50;

    // One block for the render thread.
    struct RenderBlock {
        int sampleRate = 0;
        int channels = 0;
        std::vector<uint8_t> samples;  // 16-bit
    };

    tAudioHandle();
    ~tAudioHandle() override;  // stops a render thread uninit did not stop
    tAudioHandle(const tAudioHandle&) = delete;
    tAudioHandle& operator=(const tAudioHandle&) = delete;

    bool init(AVDeviceEntry* device) override;
    void uninit(int kind) override;
    int category() const override { return kCategoryAudio; }
    void setEncrypt(bool encrypt) override;

    std::optional<HandleAudioInfo> getAudioInfo() override;
    audio_t* audioOutput() override;
    std::shared_ptr<audio_t> sharedAudioOutput() override;
    bool setCallback(const AVHandleCallback& callback) override;

    // Microphone only: false (or 0) and no line while the microphone is not open.
    bool setMicVolume(int volume);
    int getMicVolume();
    bool muteMic(bool mute);
    bool loopbackMic(bool loopback);
    // Queues remote audio (16-bit samples) for the render thread. 0.
    int renderAudio(int sampleRate, int channels, const uint8_t* samples, size_t bytes);

    // The mix callback of a media file's own output (`param`: its context's core data): one 1024-frame block; silence
    // once the context's sound began and none came for half a second.
    static bool Mix(void* param, uint64_t startTs, uint64_t endTs, uint64_t* newTs, uint32_t mixers,
                    struct audio_output_data* mixes);
    // The mix callback of the shared microphone/speaker output: Mix of the open context, or silence once the last of
    // the devices closed while a push still holds the output.
    static bool SharedMix(void* param, uint64_t startTs, uint64_t endTs, uint64_t* newTs, uint32_t mixers,
                          struct audio_output_data* mixes);
    // The delivery's kind bits of a context's sources: 1 a microphone, 2 a speaker, 4 (alone) a media file.
    static int DeliveryKinds(obs_func::CoreData* core);

    // Test observation.
    size_t queuedBlocks();
    bool renderThreadRunning() const { return renderRunning_.load(); }

private:
    static void MicCapture(void* param, obs_func::obs_source_t* source, const struct obs_source_audio* audio,
                           bool muted);
    static void SpeakerCapture(void* param, obs_func::obs_source_t* source, const struct obs_source_audio* audio,
                               bool muted);
    void micCapture(obs_func::obs_source_t* source, const struct obs_source_audio* audio);
    void queueBlock(int sampleRate, int channels, const uint8_t* samples, size_t bytes);
    void renderThread();
    void stopRenderThread();
    bool micOpen() const;

    std::mutex mutex_;  // the handle lock
    std::atomic<bool> initialised_{false};
    int kind_ = 0;
    AVDeviceEntry* device_ = nullptr;
    int micVolume_ = 0;
    std::atomic<bool> loopback_{false};
    AudioFader fader_;
    audio_resampler_t* micResampler_ = nullptr;  // the capture thread's
    std::unique_ptr<SqeContext> sqe_;
    std::deque<RenderBlock> queue_;
    std::atomic<bool> renderRunning_{false};
    win::Semaphore renderWake_;
    std::thread renderThread_;
    std::unique_ptr<playersdk::AudioRenderer> renderer_;
    bool rendererReady_ = false;
    bool rendererTried_ = false;
};

}  // namespace avmanager
