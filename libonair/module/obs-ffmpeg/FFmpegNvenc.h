// The H.264 encoder kind "ffmpeg_nvenc" (codec "h264") over FFmpeg's NVIDIA hardware encoder. The engine does not
// register it; without an NVIDIA device creation logs the open failure and answers none.
//
// Threads: libobs calls create and destroy when it starts and stops the encoder and encode on its video encoder
// thread; an instance has no lock of its own.
#pragma once

#include <obs.h>

namespace onair_modules {

class FFmpegNvenc {
public:
    static struct obs_encoder_info Info();
};

}  // namespace onair_modules
