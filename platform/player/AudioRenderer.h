// The player library's audio renderer: plays pushed 16-bit blocks on an output device in the order pushed. The device
// is PulseAudio, else ALSA (libavdevice's "pulse" and "alsa" outputs, default device), or the recording sink a test
// installed (PlayerControls::SetAudioSink).
//
// Not provided: device lists, volume of the device, other sample formats.
//
// Threads: one thread at a time (its owner guards it). Writing to the device blocks as the device's buffer fills.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "player/PlayerControls.h"
#include "player/PlayerTypes.h"

struct AVFormatContext;

namespace playersdk {

class AudioRenderer {
public:
    AudioRenderer() = default;
    ~AudioRenderer();
    AudioRenderer(const AudioRenderer&) = delete;
    AudioRenderer& operator=(const AudioRenderer&) = delete;

    // 0 when a device (or the recording sink) takes blocks of this format; `frames` is the usual block length and
    // `device` null for the default.
    int Init(unsigned channels, unsigned sampleRate, SampleFormat format, unsigned frames, const AudioDevice* device);
    // Plays the block (queued until Play). 0 on success.
    int Push(const Samples* block);
    // Starts playing: queued blocks go out now, later ones as they are pushed. 0 on success.
    int Play();

private:
    bool OpenDevice(const char* deviceFormat, const char* deviceName);
    int Write(const Samples& block);

    bool ready_ = false;
    bool playing_ = false;
    int channels_ = 0;
    int sampleRate_ = 0;
    PlayerControls::AudioSink sink_;
    AVFormatContext* output_ = nullptr;
    int64_t written_ = 0;  // samples per channel written to the device
    std::deque<std::string> queued_;
};

}  // namespace playersdk
