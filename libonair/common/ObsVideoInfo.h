// The video set-up a private core context reads from its device's profile (CoreContext::getVideoInfo), frame rate
// first. A capture module asking for "the core's video info" (obs_get_video_info) gets its own context's record.
//
// Threads: plain record.
#pragma once

#include <cstdint>

namespace obs_func {

struct obs_video_info {
    uint32_t fps_num;
    uint32_t fps_den;
    uint32_t base_width;
    uint32_t base_height;
    uint32_t output_width;
    uint32_t output_height;
    uint32_t output_format;  // engine frame-format code
    uint32_t adapter;        // always 0
    uint32_t colorspace;     // libobs colour space code
    uint32_t range;          // libobs range code
    uint32_t scale_type;     // libobs scale type; always bicubic
};

}  // namespace obs_func
