// Format names between libobs and FFmpeg as the FFmpeg module's pieces need them.
//
// Threads: any thread (pure functions).
#pragma once

#include <media-io/audio-io.h>
#include <media-io/video-io.h>

#include <string>

struct AVDictionary;

namespace onair_modules {

class FFmpegFormats {
public:
    // The libobs audio format of an FFmpeg sample format: 8-bit, 32-bit, float and their planar forms map across,
    // 16-bit planar too; every other format reads as 16-bit.
    static enum audio_format ObsAudioFormat(int sampleFormat);
    // The FFmpeg pixel format of a libobs video format (I420, NV12, I444; else none).
    static int PixelFormat(enum video_format format);
    // "\n\t<key>=<value>" for every pair of a parsed muxer-settings dictionary, as the outputs log them.
    static std::string SettingLines(const AVDictionary* dict);
};

}  // namespace onair_modules
