// The muxer output "ffmpeg_muxer": writes the output's encoded packets into a media file (mp4, flv, mkv, ... by the
// path's extension) through the muxer program (MuxPipe.h), which it starts with the track description and feeds the
// codec headers and then every packet. Install fills the engine's module-table row.
//
// Threads: libobs calls create, start, stop and destroy on its control threads and the packet callback on the
// output's packet thread. The flags are atomic so that stop runs while packets arrive; one lock guards the program.
#pragma once

#include <obs.h>

namespace onair_modules {

class FFmpegMuxer {
public:
    // The output-type record: id "ffmpeg_muxer", flags video, audio, encoded and multi-track (23).
    static struct obs_output_info Info();
    static void Install();
};

}  // namespace onair_modules
