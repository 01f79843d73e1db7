// The layer's raw video frame record, as capture modules hand frames to their source (obs_source_output_video): planes
// and line sizes, size, time stamp, the buffer's byte size right after it, the engine's frame-format code, colour
// values, range and flip.
//
// Threads: plain record.
#pragma once

#include <obs.h>

#include <cstddef>
#include <cstdint>

namespace obs_func {

struct obs_source_frame {
    uint8_t* data[MAX_AV_PLANES];
    uint32_t linesize[MAX_AV_PLANES];
    uint32_t width;
    uint32_t height;
    uint64_t timestamp;  // nanoseconds
    size_t size;         // bytes of the frame's buffer; 0 when the planes alone say it
    int format;          // engine frame-format code (EngineFormats.h)
    float color_matrix[16];
    bool full_range;
    float color_range_min[3];
    float color_range_max[3];
    bool flip;
};

}  // namespace obs_func
