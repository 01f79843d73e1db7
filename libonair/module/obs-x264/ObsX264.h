// The engine's H.264 software encoder kind "obs_x264" (codec "h264"): raw frames from libobs's video output in,
// Annex B packets out, through the x264 library. The stream's slices are scrambled when the encoder's video output
// is marked encrypted (SliceScrambler).
//
// Threads: libobs calls create and destroy when it starts and stops the encoder and encode on its video encoder
// thread; update runs on the thread that changes the settings (in the engine before a start). An instance has no lock
// of its own. Install is safe from any thread.
#pragma once

#include <obs.h>
#include <x264.h>

namespace onair_modules {

class ObsX264 {
public:
    // The kind's libobs record.
    static struct obs_encoder_info Info();
    // Fills the kind's row of the engine's module table.
    static void Install();
    // The x264 parameters of an instance (module data from create), for tests.
    static const x264_param_t* Parameters(void* data);
};

}  // namespace onair_modules
