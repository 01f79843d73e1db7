// libobs and FFmpeg format names.
#include "module/obs-ffmpeg/FFmpegFormats.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

namespace onair_modules {

// Translates format values from one library's enumeration to the other's and prints FFmpeg option
// dictionaries for the log. The functions keep no state and don't depend on each other. A format
// without a counterpart becomes 16-bit interleaved for audio and "none" for video.
enum audio_format FFmpegFormats::ObsAudioFormat(int sampleFormat) {
    switch (sampleFormat) {
        case AV_SAMPLE_FMT_U8:
            return AUDIO_FORMAT_U8BIT;
        case AV_SAMPLE_FMT_S32:
            return AUDIO_FORMAT_32BIT;
        case AV_SAMPLE_FMT_FLT:
            return AUDIO_FORMAT_FLOAT;
        case AV_SAMPLE_FMT_U8P:
            return AUDIO_FORMAT_U8BIT_PLANAR;
        case AV_SAMPLE_FMT_S16P:
            return AUDIO_FORMAT_16BIT_PLANAR;
        case AV_SAMPLE_FMT_S32P:
            return AUDIO_FORMAT_32BIT_PLANAR;
        case AV_SAMPLE_FMT_FLTP:
            return AUDIO_FORMAT_FLOAT_PLANAR;
        default:
            return AUDIO_FORMAT_16BIT;
    }
}

// Returns an int so that the header needs no FFmpeg include; callers cast it back to
// AVPixelFormat.
int FFmpegFormats::PixelFormat(enum video_format format) {
    switch (format) {
        case VIDEO_FORMAT_I420:
            return AV_PIX_FMT_YUV420P;
        case VIDEO_FORMAT_NV12:
            return AV_PIX_FMT_NV12;
        case VIDEO_FORMAT_I444:
            return AV_PIX_FMT_YUV444P;
        default:
            return AV_PIX_FMT_NONE;
    }
}

std::string FFmpegFormats::SettingLines(const AVDictionary* dict) {
    std::string lines;
    const AVDictionaryEntry* entry = nullptr;
    // Passing the previous entry resumes the search after it, and null ends the walk.
    while ((entry = av_dict_get(dict, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        lines += std::string("\n\t") + entry->key + "=" + entry->value;
    }
    return lines;
}

}  // namespace onair_modules
