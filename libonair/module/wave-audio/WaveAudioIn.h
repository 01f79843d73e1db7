// The "waveaudio_input_capture" source: captures the microphone whose endpoint id is in "device_id" through waveIn,
// choosing the first waveIn device whose product name lies inside the endpoint's friendly name, and signals every
// 10 ms buffer as 48 kHz stereo 32-bit audio.
//
// Threads: create, update and destroy on libobs's calling thread; OnData on the capture thread.
#pragma once

#include <obs.h>

#include <string>

#include "common/ObsSourceInfo.h"
#include "module/wave-audio/AudioCapture.h"

namespace wave_audio {

class WaveAudioIn {
public:
    WaveAudioIn(obs_data_t* settings, obs_func::obs_source_t* source);
    ~WaveAudioIn();
    WaveAudioIn(const WaveAudioIn&) = delete;
    WaveAudioIn& operator=(const WaveAudioIn&) = delete;

    void Update(obs_data_t* settings);
    void Stop();

    // The source-type record as the engine registers it, and its row in the engine's module table (filled only
    // where empty).
    static obs_func::obs_source_info Info();
    static void Install();

    // The endpoint's friendly name in UTF-8; empty when any step of the lookup fails.
    static std::string EndpointFriendlyName(const std::string& id);

private:
    static void OnData(void* userData, int reserved, const uint8_t* data, uint32_t bytes);

    std::string deviceId_;
    obs_func::obs_source_t* source_;
    CAudioCapture capture_;
};

}  // namespace wave_audio
