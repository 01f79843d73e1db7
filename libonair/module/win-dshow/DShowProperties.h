// The property set of the camera source: the machine's cameras, the activation and dialog buttons, resolution type,
// resolution, frame-rate and format lists that follow the chosen camera, colour, buffering, flip and audio choices.
// Built with no source, it is the engine's camera list.
//
// Threads: libobs's calling thread (the property set and its callbacks are used there).
#pragma once

#include <obs.h>

namespace win_dshow {

class DShowInput;

// `source` may be null: then the buttons do nothing.
obs_properties_t* GetDShowProperties(DShowInput* source);

}  // namespace win_dshow
