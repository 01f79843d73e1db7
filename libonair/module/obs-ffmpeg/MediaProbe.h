// Probes a local media file for the audio and video properties the engine needs before it shares the file or plays
// it: the exported ffmpeg_get_avinfo, and ffmpeg_register_all, which the SDK's start-up calls once. The probe opens
// the path with FFmpeg's "file" protocol only, so a playlist or reference file cannot reach the network or another
// protocol.
//
// Threads: any thread; probes of different files may run at once.
#pragma once

#include <cstdint>

#include "common/OnairExport.h"

struct AVFormatContext;

extern "C" {

// The caller zeroes the record first; fields the file does not give stay 0. Twelve 32-bit words in this layout.
struct ffmpeg_avinfo {
    int32_t channels;
    int32_t sample_rate;
    int32_t sample_format;  // libobs audio format
    int64_t duration;       // seconds
    int32_t fps;
    int32_t bitrate;  // kbit/s
    int32_t width;
    int32_t height;
    int32_t audio_codec;  // FFmpeg codec ids
    int32_t video_codec;
};

// Fills `info` as far as the file at the UTF-8 `path` allows; leaves it untouched when the file does not open, its
// stream information cannot be read, or it declares a picture larger than 8192 on a side (or not positive) or a
// frame rate above 240.
ONAIR_EXPORT void ffmpeg_get_avinfo(const char* path, struct ffmpeg_avinfo* info);
// Makes FFmpeg's input and output devices available (formats and filters register themselves).
ONAIR_EXPORT void ffmpeg_register_all(void);

}  // extern "C"

namespace onair_modules {

class MediaProbe {
public:
    // What ffmpeg_get_avinfo does.
    static void Probe(const char* path, ffmpeg_avinfo* info);
    // Fills `info` from an opened context whose stream information was read (also estimates a missing duration).
    // False, with `info` partly filled, when the file's picture size or frame rate is beyond the limits above.
    static bool Fill(AVFormatContext* context, ffmpeg_avinfo* info);
    // The integer a rate reads as when printed as FFmpeg prints rates (90000 reads as 90, 29.97 as 29).
    static int PrintedRate(double rate);
};

}  // namespace onair_modules
