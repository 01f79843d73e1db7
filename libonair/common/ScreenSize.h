// The primary screen's size in physical pixels and the factor by which the system scales it for this process,
// exported for the push pipeline's screen sharing and the monitor capture source.
//
// Threads: any thread.
#pragma once

#include <cstdint>

#include "common/OnairExport.h"

struct ScreenSizeInfo {
    uint32_t width;
    uint32_t height;
    uint32_t metricsWidth;
    uint32_t metricsHeight;
    float scaleX;
    float scaleY;
    bool scaled;
};

extern "C" {
// Sets both scales to 1.0 and scaled to false; the sizes stay. Answers `info`.
ONAIR_EXPORT ScreenSizeInfo* myScreenInit(ScreenSizeInfo* info);
// Fills the record from the metrics and the current display mode; false for a null record or without a mode (then
// the metrics sizes with scales 1.0).
ONAIR_EXPORT bool myScreenSize(ScreenSizeInfo* info);
}
