// Video formats of the stand-in and the media types describing them.
#include "PixelFormat.h"

#include <cstdlib>

#include "dshow/Guids.h"

namespace dshow {

// Maps pixel formats to their DirectShow description and back, and builds and reads media types.
// InfoOf is the central table: PixelFormatOfSubtype searches it in reverse, and MakeVideoType
// combines it with the sizes from FrameBytes, which in turn uses RowBytes for packed and grey
// formats. The three readers at the end return data from a format block only after checking its
// type, its length and its pointer.
PixelFormatInfo InfoOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::YUY2:
            return {MEDIASUBTYPE_YUY2, MakeFourcc("YUY2"), 16, false, false};
        case PixelFormat::NV12:
            return {MEDIASUBTYPE_NV12, MakeFourcc("NV12"), 12, false, false};
        case PixelFormat::I420:
            return {MEDIASUBTYPE_I420, MakeFourcc("I420"), 12, false, false};
        case PixelFormat::YV12:
            return {MEDIASUBTYPE_YV12, MakeFourcc("YV12"), 12, false, false};
        case PixelFormat::Y800:
            return {MEDIASUBTYPE_Y800, MakeFourcc("Y800"), 8, false, false};
        case PixelFormat::RGB24:
            return {MEDIASUBTYPE_RGB24, 0, 24, false, true};
        case PixelFormat::RGB32:
            return {MEDIASUBTYPE_RGB32, 0, 32, false, true};
        case PixelFormat::ARGB32:
            return {MEDIASUBTYPE_ARGB32, 0, 32, false, true};
        case PixelFormat::UYVY:
            return {MEDIASUBTYPE_UYVY, MakeFourcc("UYVY"), 16, false, false};
        case PixelFormat::MJPG:
            return {MEDIASUBTYPE_MJPG, MakeFourcc("MJPG"), 24, true, false};
        case PixelFormat::H264:
            return {MEDIASUBTYPE_H264, MakeFourcc("H264"), 24, true, false};
    }
    // Reached only for a value outside the enumeration; every field is then zero.
    return {};
}

std::optional<PixelFormat> PixelFormatOfSubtype(const GUID& subtype) {
    // A format missing from this list would never be found by its subtype, so a new enumerator has
    // to be added here as well as in InfoOf.
    constexpr PixelFormat kAll[] = {PixelFormat::YUY2, PixelFormat::NV12,  PixelFormat::I420,  PixelFormat::YV12,
                                    PixelFormat::Y800, PixelFormat::RGB24, PixelFormat::RGB32, PixelFormat::ARGB32,
                                    PixelFormat::UYVY, PixelFormat::MJPG,  PixelFormat::H264};
    // IYUV is a second name for the I420 layout. InfoOf holds one subtype per format, so the alias
    // needs its own test.
    if (subtype == MEDIASUBTYPE_IYUV) {
        return PixelFormat::I420;
    }
    for (PixelFormat format : kAll) {
        if (InfoOf(format).subtype == subtype) {
            return format;
        }
    }
    return std::nullopt;
}

int RowBytes(PixelFormat format, int width) {
    switch (format) {
        case PixelFormat::RGB24:
            // Rounds up to a multiple of 4: a width of 5 gives 15 bytes, 15 + 3 = 18, and clearing
            // the low two bits leaves 16.
            return (width * 3 + 3) & ~3;
        case PixelFormat::RGB32:
        case PixelFormat::ARGB32:
            return width * 4;
        case PixelFormat::YUY2:
        case PixelFormat::UYVY:
            return width * 2;
        default:
            // Planar formats and Y800 have one luma byte per pixel in the first plane. MJPG and
            // H264 also land here, though they have no fixed rows; FrameBytes handles them
            // separately.
            return width;
    }
}

size_t FrameBytes(PixelFormat format, int width, int height) {
    // The sign of a bitmap height only tells the row order, so sizes are computed from absolute
    // values.
    const size_t w = static_cast<size_t>(std::abs(width));
    const size_t h = static_cast<size_t>(std::abs(height));
    switch (format) {
        case PixelFormat::NV12:
        case PixelFormat::I420:
        case PixelFormat::YV12:
            // One full luma plane plus two chroma planes halved in both directions, rounded up for
            // odd sizes: 5 x 3 gives 15 + 2 * 3 * 2 = 27 bytes. NV12 interleaves its chroma but
            // needs the same total.
            return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
        case PixelFormat::MJPG:
        case PixelFormat::H264:
            return w * h * 2;
        default:
            // Uses the padded row length, so RGB24 at 5 x 3 takes 16 * 3 = 48 bytes rather than
            // 45.
            return static_cast<size_t>(RowBytes(format, static_cast<int>(w))) * h;
    }
}

MediaType MakeVideoType(PixelFormat format, int width, int height, REFERENCE_TIME interval, bool videoInfo2) {
    const PixelFormatInfo info = InfoOf(format);
    BITMAPINFOHEADER header;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    // Keeps its sign, since a negative value marks top-down rows; only the rectangles below use
    // the absolute height.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = info.bitCount;
    header.biCompression = info.compression;
    header.biSizeImage = static_cast<DWORD>(FrameBytes(format, width, height));

    MediaType type;
    AM_MEDIA_TYPE& mt = type.Mutable();
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = info.subtype;
    // Encoded units vary in length, so they are declared as not fixed with a sample size of 0. The
    // buffer bound still goes into biSizeImage.
    mt.bFixedSizeSamples = info.encoded ? 0 : 1;
    // Only H264 frames depend on earlier ones; each MJPG picture decodes alone.
    mt.bTemporalCompression = format == PixelFormat::H264 ? 1 : 0;
    mt.lSampleSize = info.encoded ? 0 : header.biSizeImage;
    const RECT frame{0, 0, width, height < 0 ? -height : height};
    if (videoInfo2) {
        VIDEOINFOHEADER2 block;
        block.rcSource = frame;
        block.rcTarget = frame;
        block.AvgTimePerFrame = interval;
        block.dwPictAspectRatioX = static_cast<DWORD>(width);
        block.dwPictAspectRatioY = static_cast<DWORD>(frame.bottom);
        block.bmiHeader = header;
        type.SetFormat(FORMAT_VideoInfo2, &block, sizeof(block));
    } else {
        VIDEOINFOHEADER block;
        block.rcSource = frame;
        block.rcTarget = frame;
        block.AvgTimePerFrame = interval;
        block.bmiHeader = header;
        type.SetFormat(FORMAT_VideoInfo, &block, sizeof(block));
    }
    return type;
}

MediaType MakeAudioType(int bitsPerSample, bool isFloat, int sampleRate, int channels, bool extensible) {
    // The larger structure is filled in either case, because it begins with the plain
    // WAVEFORMATEX. Without `extensible`, SetFormat receives only the length of that first part.
    WAVEFORMATEXTENSIBLE block;
    WAVEFORMATEX& wave = block.Format;
    wave.wFormatTag = extensible ? WAVE_FORMAT_EXTENSIBLE : (isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM);
    wave.nChannels = static_cast<uint16_t>(channels);
    wave.nSamplesPerSec = static_cast<DWORD>(sampleRate);
    wave.wBitsPerSample = static_cast<uint16_t>(bitsPerSample);
    // Bytes for one sample across all channels: 16-bit stereo gives 2 * 16 / 8 = 4, and at 48000
    // Hz that makes 192000 bytes per second.
    wave.nBlockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
    // Counts only the bytes after WAVEFORMATEX: 40 - 18 = 22.
    wave.cbSize = extensible ? static_cast<uint16_t>(sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) : 0;
    block.wValidBitsPerSample = static_cast<uint16_t>(bitsPerSample);
    // 0x4 is the front centre speaker and 0x3 is front left plus front right. Any channel count
    // other than 1 gets the stereo mask.
    block.dwChannelMask = channels == 1 ? 0x4u : 0x3u;
    block.SubFormat = isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;

    MediaType type;
    AM_MEDIA_TYPE& mt = type.Mutable();
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = isFloat ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
    mt.bFixedSizeSamples = 1;
    mt.lSampleSize = wave.nBlockAlign;
    type.SetFormat(FORMAT_WaveFormatEx, &block, extensible ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX));
    return type;
}

const BITMAPINFOHEADER* BitmapHeaderOfType(const AM_MEDIA_TYPE& type) {
    // The length check keeps a short block from being read past its end. The result points into
    // the type's own block, so it must not outlive that block.
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER) && type.pbFormat) {
        return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    }
    if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2) && type.pbFormat) {
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
    }
    return nullptr;
}

REFERENCE_TIME FrameIntervalOfType(const AM_MEDIA_TYPE& type) {
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER) && type.pbFormat) {
        return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame;
    }
    if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2) && type.pbFormat) {
        return reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->AvgTimePerFrame;
    }
    return 0;
}

const WAVEFORMATEX* WaveFormatOfType(const AM_MEDIA_TYPE& type) {
    // An extensible block passes too, as it starts with the same fields; check wFormatTag before
    // reading beyond them.
    if (type.formattype != FORMAT_WaveFormatEx || type.cbFormat < sizeof(WAVEFORMATEX) || !type.pbFormat) {
        return nullptr;
    }
    return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

}  // namespace dshow
