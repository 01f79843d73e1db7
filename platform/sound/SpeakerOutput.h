// A render endpoint of the audio endpoint layer as the mixed sound's output: opened in shared mode with a short
// buffer, fed frames of 20 ms of mono sound at 48 kHz, which it brings to the endpoint's rate and channels.
//
// Threads: one thread at a time (the mixing thread).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace audio {
class AudioClient;
class RenderClient;
}  // namespace audio

namespace sound {

class Resampler;

class SpeakerOutput {
public:
    // The endpoint's buffer: what the sound server holds before it plays, and so the output's own delay.
    static constexpr int64_t kBufferMs = 40;

    // Opens `endpointId`, or the sound server's default sink when empty; null when there is none or it cannot be
    // opened.
    static std::unique_ptr<SpeakerOutput> Open(const std::string& endpointId);
    ~SpeakerOutput();
    SpeakerOutput(const SpeakerOutput&) = delete;
    SpeakerOutput& operator=(const SpeakerOutput&) = delete;

    // Plays one frame; false once the endpoint is gone.
    bool Write(const float* frame);
    const std::string& EndpointId() const { return endpointId_; }

private:
    SpeakerOutput() = default;

    std::string endpointId_;
    std::shared_ptr<audio::AudioClient> client_;
    std::shared_ptr<audio::RenderClient> render_;
    uint16_t channels_ = 2;
    std::unique_ptr<Resampler> resampler_;
    std::vector<float> converted_;
};

}  // namespace sound
