// How the engine reads a device's video settings from its profile (the "Video" section of basic.ini): the frame-rate
// rule and the colour names. The private core contexts and the video output settings read them the same way.
//
// Threads: any thread; the profile belongs to its caller.
#pragma once

#include <util/config-file.h>

#include <cstdint>

namespace obs_func {

// Frame rate by "FPSType": 1 "FPSInt"/1, 2 "FPSNum"/"FPSDen", any other "FPSCommon"'s leading integer over 1, or 0/0
// when "FPSCommon" is absent.
void ReadConfigFps(config_t* profile, uint32_t* num, uint32_t* den);

// The "Video" keys of a profile as they stand (zero sizes are left for the reader to repair).
struct ProfileVideo {
    uint32_t fpsNum = 0;
    uint32_t fpsDen = 0;
    int format = 0;      // engine frame-format code
    int colorSpace = 0;  // libobs colour space code
    int colorRange = 0;  // libobs range code
    uint32_t baseWidth = 0;
    uint32_t baseHeight = 0;
    uint32_t outputWidth = 0;
    uint32_t outputHeight = 0;
};
// Reads them; a "ColorFormat" other than "I420", "NV12" or "I444" gives `formatFallback`.
ProfileVideo ReadProfileVideo(config_t* profile, int formatFallback);

// "I420", "NV12" or "I444" (any case) as their engine format code; anything else (also null) gives `fallback`.
int EngineFormatFromName(const char* name, int fallback);
// "601" (any case) → BT.601, anything else BT.709 (libobs colour space codes).
int ColorSpaceFromName(const char* name);
// "Full" (any case) → full range, anything else partial (libobs range codes).
int ColorRangeFromName(const char* name);

}  // namespace obs_func
