// The video formats the synthetic devices and the converters speak: their subtypes, bitmap fields, plane layouts
// (DirectShow's: RGB rows bottom-up with lines padded to 4 bytes, YUV top-down), frame sizes, and media types built
// from them.
//
// Threads: functions of values, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "dshow/MediaType.h"

namespace dshow {

enum class PixelFormat { YUY2, NV12, I420, YV12, Y800, RGB24, RGB32, ARGB32, UYVY, MJPG, H264 };

struct PixelFormatInfo {
    GUID subtype;
    DWORD compression;  // biCompression: 0 for RGB, else the four-character code
    uint16_t bitCount;
    bool encoded;
    bool bottomUp;  // rows stored bottom-up (positive biHeight)
};

PixelFormatInfo InfoOf(PixelFormat format);
// The format of a video subtype the layer knows (I420 also for IYUV).
std::optional<PixelFormat> PixelFormatOfSubtype(const GUID& subtype);
// Bytes of one line of the first plane (RGB lines padded to 4 bytes).
int RowBytes(PixelFormat format, int width);
// Bytes of one frame; for encoded formats the buffer bound (width x height x 2).
size_t FrameBytes(PixelFormat format, int width, int height);

// A video media type with a VIDEOINFOHEADER (or VIDEOINFOHEADER2) block describing `format` at this size and frame
// interval.
MediaType MakeVideoType(PixelFormat format, int width, int height, REFERENCE_TIME interval, bool videoInfo2 = false);
// An audio media type with a WAVEFORMATEX block (18 bytes), or a WAVEFORMATEXTENSIBLE one (40 bytes).
MediaType MakeAudioType(int bitsPerSample, bool isFloat, int sampleRate, int channels, bool extensible = false);

// The bitmap header of a VideoInfo or VideoInfo2 type, or null.
const BITMAPINFOHEADER* BitmapHeaderOfType(const AM_MEDIA_TYPE& type);
// The time per frame of a VideoInfo or VideoInfo2 type, or 0.
REFERENCE_TIME FrameIntervalOfType(const AM_MEDIA_TYPE& type);
// The WAVEFORMATEX of a WaveFormatEx type, or null.
const WAVEFORMATEX* WaveFormatOfType(const AM_MEDIA_TYPE& type);

}  // namespace dshow
