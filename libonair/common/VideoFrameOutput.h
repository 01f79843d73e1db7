// Frame pacing and raw video output of a private core context, in place of libobs's graphics thread: video_sleep
// paces a frame thread on the clock layer and leaves a frame-timing entry per frame; output_video_data_2 writes one
// finished I420 frame and output_video_data_1 one media frame into the context's video output (CoreData::video), in
// the output's own format and size (libyuv converts and box-scales where the frame differs).
//
// libobs 29 numbers the frames of a video output by count: each write covers the frame intervals paced since the
// previous write, so the output's consumers see one frame per interval also when the frame thread had nothing to
// write for a while.
//
// Threads: video_sleep and the writes on the context's frame thread; video_sleep_wake from any thread. The timing
// entries are kept under CoreData::vframe_mutex.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/CoreData.h"

namespace obs_func {

// Nanoseconds of the clock layer (os_gettime_ns terms; a manual clock steps them).
uint64_t EngineTimeNs();

// Sleeps to the next frame time (*p_time + interval_ns), advances *p_time by the intervals that passed and leaves a
// frame-timing entry (the frame's time, the intervals covered). False, with nothing left, when the context's
// video_run flag is cleared before or during the sleep (video_sleep_wake cuts it short) or an argument is missing.
bool video_sleep(CoreData* core, uint64_t* p_time, uint64_t interval_ns);
// Wakes a pacing sleep of the context so that it sees video_run cleared.
void video_sleep_wake(CoreData* core);
// Takes the oldest frame-timing entry; false when there is none.
bool video_frame_timing_pop(CoreData* core, obs_vframe_info* info);
// Forgets the frame intervals paced since the last write (a frame was dropped instead of written): the next write
// covers its own interval only.
void video_discard_ticks(CoreData* core);

// One media frame for output_video_data_1: 32-bit pixels (B, G, R, A in memory), the frame's own time stamp.
struct obs_media_frame {
    const uint8_t* data = nullptr;
    uint32_t linesize = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int format = 0;  // engine frame-format code: 6 or 7
    uint64_t timestamp = 0;
};

// Writes a tightly packed I420 frame (format must be 1) of width x height at the timing entry's time, covering the
// timing entry's count of the intervals paced since the last write (every one of them when the count is 0). False
// when the context has no video output, the frame is unusable or the output has no free frame (libobs counts it as
// skipped).
bool output_video_data_2(CoreData* core, const uint8_t* i420, uint32_t width, uint32_t height, int format,
                         const obs_vframe_info& timing);
// Writes a media frame at the timing entry's time; false as for output_video_data_2.
bool output_video_data_1(CoreData* core, const obs_media_frame& frame, const obs_vframe_info& timing);

}  // namespace obs_func
