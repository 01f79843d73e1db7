// The hardware H.264 encoder kinds "mf_h264_vce", "mf_h264_qsv" and "mf_h264_nvenc" (codec "h264") over the H.264
// encoder transforms the platform lists: their registration routine, settings with defaults and settings UI rules,
// and the libobs callbacks that turn settings into codec properties. The engine registers none of them.
//
// Threads: the registration runs on the caller's thread; libobs calls one instance's create, encode, update and
// destroy from its own threads one at a time; the settings UI callbacks touch only properties and settings.
#pragma once

#include <obs.h>

namespace onair_modules {

// The callbacks of every kind, without id and type data (the registration fills them per listed encoder).
struct obs_encoder_info MFH264Info();
// Registers one kind for each usable hardware H.264 encoder transform the platform lists.
void RegisterMediaFoundationH264();

}  // namespace onair_modules
