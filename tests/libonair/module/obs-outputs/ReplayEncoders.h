// Test encoders that replay real H.264 and AAC access units: the ffmpeg CLI makes a short 320x240 H.264 stream
// (baseline, no B-frames, a key frame every 10 frames) and a stereo 48 kHz AAC stream at test time; the encoders
// "replay_h264" and "replay_aac" hand out one unit per frame they are given, in a loop, with the units' own
// sequence headers as extra data.
#pragma once

#include <obs.h>

#include <cstdint>
#include <string>
#include <vector>

namespace onair_test {

struct ReplayMedia {
    std::vector<std::vector<uint8_t>> videoUnits;  // Annex B, one access unit each
    std::vector<bool> keyFrames;
    std::vector<uint8_t> videoHeader;               // SPS and PPS, Annex B
    std::vector<std::vector<uint8_t>> audioFrames;  // raw AAC frames
    std::vector<uint8_t> audioConfig;               // AudioSpecificConfig
};

class ReplayEncoders {
public:
    static constexpr const char* kVideoId = "replay_h264";
    static constexpr const char* kAudioId = "replay_aac";

    // Makes the media once per process; false when ffmpeg failed.
    static bool Prepare();
    static const ReplayMedia& Media();
    // What went wrong when Prepare failed.
    static const std::string& Failure();
    // Registers both encoder kinds with libobs's global core (after each start of the core).
    static void Register();
    // Prepare, the global core's audio (48 kHz stereo) and Register; false (see Failure) when a step failed.
    static bool Install();

    // While one exists, a replay audio encoder's destroy (libobs calls it when the encoder stops) waits until it is
    // opened or goes; one at a time.
    class AudioDestroyGate {
    public:
        AudioDestroyGate();
        ~AudioDestroyGate();
        AudioDestroyGate(const AudioDestroyGate&) = delete;
        AudioDestroyGate& operator=(const AudioDestroyGate&) = delete;
        // Waits (real time, at most 20 s) until a destroy is held here.
        bool WaitForHeld();
        void Open();
    };

    // One encoder of each kind on the global core's video and audio ("bitrate" 512 and 64), released with the object.
    struct Pair {
        Pair();
        ~Pair();
        Pair(const Pair&) = delete;
        Pair& operator=(const Pair&) = delete;
        obs_encoder_t* video = nullptr;
        obs_encoder_t* audio = nullptr;
    };
};

}  // namespace onair_test
