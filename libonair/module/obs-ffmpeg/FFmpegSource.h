// The media-file source kind "ffmpeg_source" the engine registers for media-file sharing: in this module a stub that
// produces neither video nor audio and ignores the settings the engine writes ("active", "looping",
// "is_local_file", "advanced", "local_file").
//
// Threads: the device manager's thread (create, update, destroy); Install from any thread.
#pragma once

#include "common/ObsSourceInfo.h"

namespace onair_modules {

class FFmpegSource {
public:
    // The kind's record (video, audio, asynchronous, do-not-duplicate: 135).
    static obs_func::obs_source_info Info();
    // Fills the kind's row of the engine's module table.
    static void Install();
};

}  // namespace onair_modules
