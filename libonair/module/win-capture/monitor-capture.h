// The "monitor_capture" source kind: copies a monitor, or a region of it given in logical desktop coordinates, in
// physical pixels, draws the mouse cursor, fits the picture into the output size and hands each frame (engine format
// 9) to its source.
//
// Threads: libobs's source threads; the record has no lock and relies on libobs ordering the calls for one source.
#pragma once

#include "common/ObsSourceInfo.h"

namespace win_capture {

// The kind's callbacks, for the engine's module table.
obs_func::obs_source_info MonitorCaptureInfo();

}  // namespace win_capture
