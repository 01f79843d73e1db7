// The AAC encoder kind "ffmpeg_aac" (codec "AAC") over FFmpeg's own AAC encoder. The engine does not register it (its
// streams use "libfdk_aac"); it is there for when it is wanted.
//
// Threads: libobs calls create and destroy when it starts and stops the encoder and encode on its audio encoder
// thread; an instance has no lock of its own.
#pragma once

#include <obs.h>

namespace onair_modules {

class FFmpegAac {
public:
    static struct obs_encoder_info Info();
};

}  // namespace onair_modules
