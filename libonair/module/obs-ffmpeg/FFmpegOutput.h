// The FFmpeg output "ffmpeg_output": takes the raw video frames and audio of the outputs it is bound to, encodes them
// with libavcodec encoders and writes them with libavformat to a file or a network URL (an "rtmp://" URL as FLV with
// H.264 and AAC). The container is opened on a start thread; a write thread writes the queued packets. Install fills
// the engine's module-table row.
//
// Threads: libobs's control threads call create, start, stop and destroy; its video and audio threads call
// receive_video and receive_audio, which encode under the encoding lock and queue the packets; the write thread alone
// writes to the container. A run ends by a stop with time 0, a packet past a timed stop, a write error or destroy;
// the full stop takes the encoding lock, so a receive call after it does nothing. The write thread is never
// detached: the next full stop, start or destroy joins it.
#pragma once

#include <obs.h>

#include <cstdint>

namespace onair_modules {

// What part of an audio block is kept once the run's first video frame is at `startNs`.
struct AudioTrim {
    bool drop = false;        // the block ends at or before the start
    uint32_t skipFrames = 0;  // leading frames cut off a block that straddles the start
    uint64_t timestamp = 0;   // the time of the first kept frame
};

class FFmpegOutput {
public:
    // The output-type record: id "ffmpeg_output", flags video and audio (3).
    static struct obs_output_info Info();
    static void Install();

    static AudioTrim TrimAudio(uint64_t timestamp, uint32_t frames, uint32_t sampleRate, uint64_t startNs);
    // Whether the running output (its libobs data) converts frames with a scaler.
    static bool UsesScaler(void* data);
};

}  // namespace onair_modules
