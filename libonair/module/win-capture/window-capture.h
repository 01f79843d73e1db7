// The "window_capture" source kind: captures one top-level window by handle (the setting "handle") with its border,
// cursor and fit rules, scales it centred into the output size and hands each frame (engine format 9) to its
// source; its properties list the capturable windows (WindowList.h).
//
// Threads: libobs's source threads; the record has no lock and relies on libobs ordering the calls for one source.
#pragma once

#include "common/ObsSourceInfo.h"

namespace win_capture {

// The kind's callbacks, for the engine's module table.
obs_func::obs_source_info WindowCaptureInfo();

}  // namespace win_capture
