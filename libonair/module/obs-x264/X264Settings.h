// Turns an "obs_x264" encoder's libobs settings into x264 parameters: preset, tune and profile (with their
// "x264opts" overrides) at the first configuration, then the engine's rate control, key interval, size, frame rate
// and colour, the values the engine forces and every "x264opts" word as an x264 option.
//
// Threads: the thread that creates or updates the encoder.
#pragma once

#include <obs.h>
#include <x264.h>

namespace onair_modules {

class X264Settings {
public:
    // `first`: no x264 handle yet (creation). False when the preset could not be applied (then nothing else is).
    static bool Apply(x264_param_t* params, obs_encoder_t* encoder, obs_data_t* settings, bool first);
    // The input format the encoder asks libobs for: the preferred format when I420, NV12 or I444, else `current`
    // when one of these, else NV12.
    static enum video_format InputFormat(obs_encoder_t* encoder, enum video_format current);
};

}  // namespace onair_modules
