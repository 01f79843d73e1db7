// Test control: a synthetic audio capture kind that stands in for a microphone or speaker module. Each source sends
// blocks of a sine tone as 48 000 Hz stereo 32-bit integer samples, interleaved, through source_signal_audio_data (as
// the microphone module delivers them, so capture callbacks see them first), time-stamped with the capture time and
// paced on the clock layer (so a manual clock steps it). Its properties list the synthetic microphones or speakers
// ("device_id"), or nothing (as the waveIn capture).
//
// Not provided: other rates or layouts, devices that change the tone, obs_source_output_audio (the handles output).
//
// Threads: Install and SetTone from the test's thread; each source's thread sends its blocks; counters are atomic.
#pragma once

#include <cstdint>
#include <string>

namespace obs_func {

class ToneSource {
public:
    enum class Role { Microphone, Speaker, Plain };

    static constexpr uint32_t kSampleRate = 48000;
    static constexpr uint32_t kChannels = 2;

    struct Tone {
        uint32_t frequency = 440;
        double amplitude = 0.5;      // of full scale
        uint32_t blockFrames = 480;  // frames per block (480: one block every 10 ms)
    };

    static void Install(const std::string& id, Role role);
    // The tone of sources made from now on.
    static void SetTone(const Tone& tone);
    static Tone CurrentTone();
    static uint64_t BlocksDelivered();
    static int Alive();
};

}  // namespace obs_func
