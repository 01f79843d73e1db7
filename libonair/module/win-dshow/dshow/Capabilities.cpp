// Capabilities of capture pins and the closest media type.
#include "Capabilities.h"

#include <algorithm>
#include <cstring>

#include "DShowLog.h"
#include "GraphUtil.h"
#include "dshow/Guids.h"
#include "dshow/IAMStreamConfig.h"
#include "dshow/IEnumMediaTypes.h"

namespace DShow {

using namespace dshow;

namespace {

constexpr wchar_t kVideoNoPin[] = L"GetClosestVideoMediaType: Could not get pin";
constexpr wchar_t kVideoNoCaps[] = L"GetClosestVideoMediaType: Could not enumerate caps";
constexpr wchar_t kAudioNoPin[] = L"GetClosestAudioMediaType: Could not get pin";
constexpr wchar_t kAudioNoCaps[] = L"GetClosestAudioMediaType: Could not enumerate caps";
// In DirectShow's units of 100 ns: 10,000,000 / 166,833 is about 59.94. It stands in for the
// interval range when a media type comes without a capability record.
constexpr int64_t kFixedInterval = 166833;  // 59.94 frames per second

struct SubtypeFormat {
    GUID subtype;
    VideoFormat format;
};
// Looked up before the bitmap header's compression code. Several subtypes may share one format
// (RGB24 and RGB32 both give XRGB), so a format cannot be turned back into a unique subtype here.
constexpr SubtypeFormat kSubtypes[] = {
    {MEDIASUBTYPE_RGB24, VideoFormat::XRGB},  {MEDIASUBTYPE_RGB32, VideoFormat::XRGB},
    {MEDIASUBTYPE_ARGB32, VideoFormat::ARGB}, {MEDIASUBTYPE_I420, VideoFormat::I420},
    {MEDIASUBTYPE_IYUV, VideoFormat::I420},   {MEDIASUBTYPE_YV12, VideoFormat::YV12},
    {MEDIASUBTYPE_NV12, VideoFormat::NV12},   {MEDIASUBTYPE_Y800, VideoFormat::Y800},
    {MEDIASUBTYPE_YVYU, VideoFormat::YVYU},   {MEDIASUBTYPE_YUY2, VideoFormat::YUY2},
    {MEDIASUBTYPE_UYVY, VideoFormat::UYVY},   {MEDIASUBTYPE_H264, VideoFormat::H264},
    {MEDIASUBTYPE_MJPG, VideoFormat::MJPEG},
};

struct FourccFormat {
    uint32_t fourcc;
    VideoFormat format;
};
// Fallback for media types whose subtype is not in kSubtypes. HDYC appears only here, so it is
// recognised by its compression code and not by subtype.
constexpr FourccFormat kFourccs[] = {
    {MakeFourcc("Y800"), VideoFormat::Y800}, {MakeFourcc("I420"), VideoFormat::I420},
    {MakeFourcc("IYUV"), VideoFormat::I420}, {MakeFourcc("NV12"), VideoFormat::NV12},
    {MakeFourcc("YV12"), VideoFormat::YV12}, {MakeFourcc("RGB2"), VideoFormat::XRGB},
    {MakeFourcc("RGB4"), VideoFormat::XRGB}, {MakeFourcc("YUY2"), VideoFormat::YUY2},
    {MakeFourcc("H264"), VideoFormat::H264}, {MakeFourcc("ARGB"), VideoFormat::ARGB},
    {MakeFourcc("HDYC"), VideoFormat::HDYC}, {MakeFourcc("MJPG"), VideoFormat::MJPEG},
    {MakeFourcc("YVYU"), VideoFormat::YVYU}, {MakeFourcc("UYVY"), VideoFormat::UYVY},
};

// Steps are used as divisors in the rounding of the closest-type searches, so 0 and negative
// granularities must become 1. With a step of 1 each value in the range is reachable.
int32_t StepOf(int value) { return value < 2 ? 1 : value; }

// The distance of `value` outside [low, high], 0 inside.
int64_t Distance(int64_t value, int64_t low, int64_t high) {
    // For the range 640 to 1920, 320 gives 320, 1000 gives 0 and 2560 gives 640. The 64-bit type
    // leaves room to add up distances of sizes and frame intervals.
    if (value < low) {
        return low - value;
    }
    return value > high ? value - high : 0;
}

// Calls `callback` with each enumerated media type and no capability record until it answers false.
void ForEachPinMediaType(IPin* pin, const CapabilityCallback& callback) {
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.Put())) || !types) {
        return;
    }
    AM_MEDIA_TYPE* type = nullptr;
    while (types->Next(1, &type, nullptr) == S_OK) {
        const bool more = callback(*type, nullptr);
        // The type is released before the answer is looked at, so stopping early leaks nothing.
        // The reference passed to the callback dies here: a callback that wants to keep the type
        // must copy it, format block included.
        DeleteMediaType(type);
        if (!more) {
            return;
        }
    }
}

// Copies the record out of the raw byte buffer instead of casting the pointer, which avoids
// alignment and aliasing trouble. `caps` must hold at least sizeof(Record) bytes;
// ForEachPinCapability sizes its buffer for that.
template <class Record>
Record RecordOf(const BYTE* caps) {
    Record record;
    std::memcpy(&record, caps, sizeof(record));
    return record;
}

// Replaces `chosen` by a copy of `type`; false when the copy cannot be made.
bool Choose(AM_MEDIA_TYPE& chosen, bool& found, const AM_MEDIA_TYPE& type, AM_MEDIA_TYPE& copy) {
    // The copy is made before the old choice is released, so a failure leaves `chosen` and `found`
    // as they were. A copy without a format block counts as a failure, because the callers write
    // into that block straight afterwards.
    if (FAILED(CopyMediaType(&copy, &type)) || copy.pbFormat == nullptr) {
        FreeMediaType(copy);
        return false;
    }
    if (found) {
        FreeMediaType(chosen);
    }
    // A plain assignment: `chosen` takes over the format block of `copy`, so the caller must not
    // free `copy` after success.
    chosen = copy;
    found = true;
    return true;
}

}  // namespace

// The result points into the format block of `type` and is valid only as long as that block. The
// size is checked as well as the format type, since a block shorter than its structure would be
// read past its end. Null means there is no bitmap header to use.
const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE& type) {
    if (type.pbFormat == nullptr) {
        return nullptr;
    }
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    }
    if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
    }
    return nullptr;
}

// The cast to const selects the other overload; without it this function would call itself
// forever. Casting const away is fine because `type` came in as non-const.
BITMAPINFOHEADER* BitmapHeaderOf(AM_MEDIA_TYPE& type) {
    return const_cast<BITMAPINFOHEADER*>(BitmapHeaderOf(static_cast<const AM_MEDIA_TYPE&>(type)));
}

// Leaves `format` untouched when the code is not in the table, so callers set their own default
// first.
bool VideoFormatOfFourcc(uint32_t fourcc, VideoFormat& format) {
    for (const FourccFormat& entry : kFourccs) {
        if (entry.fourcc == fourcc) {
            format = entry.format;
            return true;
        }
    }
    return false;
}

bool VideoFormatOfMediaType(const AM_MEDIA_TYPE& type, VideoFormat& format) {
    if (type.majortype != MEDIATYPE_Video) {
        return false;
    }
    // Set before both lookups, so a video type that neither table knows leaves Unknown together
    // with the false result.
    format = VideoFormat::Unknown;
    for (const SubtypeFormat& entry : kSubtypes) {
        if (entry.subtype == type.subtype) {
            format = entry.format;
            return true;
        }
    }
    const BITMAPINFOHEADER* header = BitmapHeaderOf(type);
    return header != nullptr && VideoFormatOfFourcc(header->biCompression, format);
}

// Fills `capability` only when it returns true; an unknown format or a missing bitmap header
// leaves it unchanged. The header is required even when `caps` is given, because it supplies the
// size whenever the record has none.
bool MakeVideoCapability(VideoCapability& capability, const AM_MEDIA_TYPE& type, const VIDEO_STREAM_CONFIG_CAPS* caps) {
    VideoFormat format = VideoFormat::Unknown;
    if (!VideoFormatOfMediaType(type, format)) {
        return false;
    }
    const BITMAPINFOHEADER* header = BitmapHeaderOf(type);
    if (header == nullptr) {
        return false;
    }
    capability.format = format;
    // Without a record the type describes a single mode: minimum and maximum are both the header's
    // size, at the fixed interval.
    if (caps == nullptr) {
        capability.minInterval = capability.maxInterval = kFixedInterval;
        capability.minWidth = capability.maxWidth = header->biWidth;
        capability.minHeight = capability.maxHeight = header->biHeight;
        capability.widthStep = capability.heightStep = 1;
        return true;
    }
    capability.minInterval = caps->MinFrameInterval;
    capability.maxInterval = caps->MaxFrameInterval;
    capability.minWidth = caps->MinOutputSize.cx;
    capability.minHeight = caps->MinOutputSize.cy;
    capability.maxWidth = caps->MaxOutputSize.cx;
    capability.maxHeight = caps->MaxOutputSize.cy;
    // One zero among the four limits discards them all. With a minimum of 0x0, a maximum of
    // 1920x1080 and a header of 1280x720, the capability becomes exactly 1280x720.
    if (capability.minWidth == 0 || capability.minHeight == 0 || capability.maxWidth == 0 ||
        capability.maxHeight == 0) {
        capability.minWidth = capability.maxWidth = header->biWidth;
        capability.minHeight = capability.maxHeight = header->biHeight;
    }
    capability.widthStep = StepOf(caps->OutputGranularityX);
    capability.heightStep = StepOf(caps->OutputGranularityY);
    return true;
}

// Unlike the video counterpart this needs a record, so a pin walked through its plain media types
// yields no audio capabilities. The size check also covers the later writes to the WAVEFORMATEX in
// GetClosestAudioMediaType.
bool MakeAudioCapability(AudioCapability& capability, const AM_MEDIA_TYPE& type, const AUDIO_STREAM_CONFIG_CAPS* caps) {
    if (caps == nullptr || type.pbFormat == nullptr || type.cbFormat < sizeof(WAVEFORMATEX)) {
        return false;
    }
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    capability.minChannels = static_cast<int32_t>(caps->MinimumChannels);
    capability.maxChannels = static_cast<int32_t>(caps->MaximumChannels);
    capability.channelStep = StepOf(static_cast<int>(caps->ChannelsGranularity));
    capability.minSampleRate = static_cast<int32_t>(caps->MinimumSampleFrequency);
    capability.maxSampleRate = static_cast<int32_t>(caps->MaximumSampleFrequency);
    capability.sampleRateStep = StepOf(static_cast<int>(caps->SampleFrequencyGranularity));
    // Only the bit depth decides: 16 gives PCM16, 32 gives PCMFloat, and 24, for example, gives
    // Any.
    capability.format = wave->wBitsPerSample == 16   ? AudioFormat::PCM16
                        : wave->wBitsPerSample == 32 ? AudioFormat::PCMFloat
                                                     : AudioFormat::Any;
    return true;
}

// The result tells whether the capabilities could be walked, not whether any were found: an empty
// list, or a callback that stops early, still gives true. `callback` receives a null record when
// the pin can only list media types. Both of its arguments are valid only during the call.
bool ForEachPinCapability(IPin* pin, const CapabilityCallback& callback) {
    ComPtr<IAMStreamConfig> config;
    if (FAILED(pin->QueryInterface(IAMStreamConfig::Iid(), config.PutVoid()))) {
        return false;
    }
    int count = 0;
    int size = 0;
    const HRESULT hr = config->GetNumberOfCapabilities(&count, &size);
    // A pin that has the interface but does not implement the capability count is still usable
    // through its enumerated media types.
    if (hr == E_NOTIMPL) {
        ForEachPinMediaType(pin, callback);
        return true;
    }
    if (FAILED(hr)) {
        return false;
    }
    // One record buffer for every index, never smaller than the records read from it.
    std::vector<BYTE> caps(std::max(
        {static_cast<size_t>(std::max(size, 0)), sizeof(VIDEO_STREAM_CONFIG_CAPS), sizeof(AUDIO_STREAM_CONFIG_CAPS)}));
    for (int i = 0; i < count; ++i) {
        // Cleared for each index, so fields the driver leaves unwritten read as zero and not as
        // the previous entry's values.
        std::fill(caps.begin(), caps.end(), BYTE{0});
        AM_MEDIA_TYPE* type = nullptr;
        // A failing index is skipped and the walk goes on, so one bad entry does not hide the
        // rest.
        if (config->GetStreamCaps(i, &type, caps.data()) != S_OK || type == nullptr) {
            DeleteMediaType(type);
            continue;
        }
        const bool more = callback(*type, caps.data());
        DeleteMediaType(type);
        if (!more) {
            break;
        }
    }
    return true;
}

// Appends to `list` without clearing it. Types with another format block, or that cannot be
// described, are left out silently, so true may come with nothing added.
bool CollectVideoCapabilities(IPin* pin, std::vector<VideoCapability>& list) {
    return ForEachPinCapability(pin, [&](const AM_MEDIA_TYPE& type, const BYTE* caps) {
        if (type.formattype != FORMAT_VideoInfo) {
            return true;
        }
        VideoCapability capability;
        // The record is zeroed when `caps` is null, but a null pointer is still handed on, so
        // MakeVideoCapability can tell a missing record from one full of zeros.
        const VIDEO_STREAM_CONFIG_CAPS record =
            caps ? RecordOf<VIDEO_STREAM_CONFIG_CAPS>(caps) : VIDEO_STREAM_CONFIG_CAPS{};
        if (MakeVideoCapability(capability, type, caps ? &record : nullptr)) {
            list.push_back(capability);
        }
        return true;
    });
}

bool CollectAudioCapabilities(IPin* pin, std::vector<AudioCapability>& list) {
    return ForEachPinCapability(pin, [&](const AM_MEDIA_TYPE& type, const BYTE* caps) {
        if (type.formattype != FORMAT_WaveFormatEx) {
            return true;
        }
        AudioCapability capability;
        const AUDIO_STREAM_CONFIG_CAPS record =
            caps ? RecordOf<AUDIO_STREAM_CONFIG_CAPS>(caps) : AUDIO_STREAM_CONFIG_CAPS{};
        if (MakeAudioCapability(capability, type, caps ? &record : nullptr)) {
            list.push_back(capability);
        }
        return true;
    });
}

// Ranks formats by the hundreds of their enum value: 200 to 299 cost 0, 300 to 399 cost 5, 400 and
// up cost 10, and those below 200 cost 15. Renumbering VideoFormat therefore changes which type is
// picked.
int FormatPenalty(VideoFormat format) {
    const int code = static_cast<int>(format);
    if (code >= 200 && code < 300) {
        return 0;
    }
    if (code >= 300 && code < 400) {
        return 5;
    }
    return code >= 400 ? 10 : 15;
}

// Scores each offered type by how far the request lies outside its ranges and keeps a copy of the
// lowest score, adjusted to the request. When true is returned, `type` owns a format block that
// the caller must free; otherwise `type` is not written.
bool GetClosestVideoMediaType(IBaseFilter* filter, const VideoConfig& config, AM_MEDIA_TYPE& type) {
    ComPtr<IPin> pin;
    if (!FindFilterPin(filter, MEDIATYPE_Video, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT, pin)) {
        logError(kVideoNoPin);
        return false;
    }
    int64_t best = 0;
    bool found = false;
    AM_MEDIA_TYPE chosen;
    const bool walked = ForEachPinCapability(pin.Get(), [&](const AM_MEDIA_TYPE& offered, const BYTE* caps) {
        // The chosen block is later written as a VIDEOINFOHEADER, so types with any other layout
        // must be dropped here.
        if (offered.formattype != FORMAT_VideoInfo) {
            return true;
        }
        VideoCapability capability;
        const VIDEO_STREAM_CONFIG_CAPS record =
            caps ? RecordOf<VIDEO_STREAM_CONFIG_CAPS>(caps) : VIDEO_STREAM_CONFIG_CAPS{};
        if (!MakeVideoCapability(capability, offered, caps ? &record : nullptr)) {
            return true;
        }
        if (config.deviceFormat != VideoFormat::Any && config.deviceFormat != capability.format) {
            return true;
        }
        const int64_t widthDistance = Distance(config.width, capability.minWidth, capability.maxWidth);
        const int64_t heightDistance = Distance(config.height, capability.minHeight, capability.maxHeight);
        const int64_t intervalDistance = Distance(config.frameInterval, capability.minInterval, capability.maxInterval);
        // Pixels, 100 ns units and the format penalty are summed unweighted, so the interval tends
        // to dominate: asking for 333333 from a type fixed at 166666 costs 166667, far more than
        // any usual size difference. The small penalty mostly decides between types that otherwise
        // fit equally well.
        const int64_t value = FormatPenalty(capability.format) + heightDistance + widthDistance + intervalDistance;
        // On equal scores the earlier offer wins, so the driver's order matters.
        if (found && best <= value) {
            return true;
        }
        AM_MEDIA_TYPE copy;
        if (!Choose(chosen, found, offered, copy)) {
            return true;
        }
        auto* block = reinterpret_cast<VIDEOINFOHEADER*>(chosen.pbFormat);
        // Each value is adjusted only if the request lies within the offered range; otherwise the
        // type keeps its own. The width is rounded down to a step counted from the minimum: 1000
        // with minimum 640 and step 16 leaves 360 % 16 = 8, giving 992.
        if (widthDistance == 0) {
            block->bmiHeader.biWidth = config.width - ((config.width - capability.minWidth) % capability.widthStep);
        }
        if (heightDistance == 0) {
            block->bmiHeader.biHeight =
                config.height - ((config.height - capability.minHeight) % capability.heightStep);
        }
        if (intervalDistance == 0) {
            block->AvgTimePerFrame = config.frameInterval;
        }
        best = value;
        // A score of 0 cannot be beaten, so the walk ends there. A perfect fit in a penalised
        // format scores above 0, and the search goes on for a cheaper format.
        return value != 0;
    });
    if (!walked) {
        if (found) {
            FreeMediaType(chosen);
        }
        logError(kVideoNoCaps);
        return false;
    }
    // Hands the format block over to the caller. If no offer suited, the result is false without a
    // log line, unlike the two failures above.
    if (found) {
        type = chosen;
    }
    return found;
}

// Works like the video search, with sample rate and channel count as the distances and no format
// penalty. On success the caller owns the format block in `type`.
bool GetClosestAudioMediaType(IBaseFilter* filter, const AudioConfig& config, AM_MEDIA_TYPE& type) {
    ComPtr<IPin> pin;
    if (!FindFilterPin(filter, MEDIATYPE_Audio, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT, pin)) {
        logError(kAudioNoPin);
        return false;
    }
    int32_t best = 0;
    bool found = false;
    AM_MEDIA_TYPE chosen;
    const bool walked = ForEachPinCapability(pin.Get(), [&](const AM_MEDIA_TYPE& offered, const BYTE* caps) {
        if (offered.formattype != FORMAT_WaveFormatEx) {
            return true;
        }
        AudioCapability capability;
        const AUDIO_STREAM_CONFIG_CAPS record =
            caps ? RecordOf<AUDIO_STREAM_CONFIG_CAPS>(caps) : AUDIO_STREAM_CONFIG_CAPS{};
        if (!MakeAudioCapability(capability, offered, caps ? &record : nullptr)) {
            return false;
        }
        // A capability of no particular format (neither 16 nor 32 bits) matches any requested format.
        if (config.format != AudioFormat::Any && capability.format != AudioFormat::Any &&
            config.format != capability.format) {
            return true;
        }
        const int32_t rateDistance =
            static_cast<int32_t>(Distance(config.sampleRate, capability.minSampleRate, capability.maxSampleRate));
        const int32_t channelDistance =
            static_cast<int32_t>(Distance(config.channels, capability.minChannels, capability.maxChannels));
        // One channel weighs as much as one hertz, so the sample rate usually decides: 48000 asked
        // of a range ending at 44100 costs 3900, while a missing channel costs 1.
        const int32_t value = rateDistance + channelDistance;
        if (found && best <= value) {
            return true;
        }
        AM_MEDIA_TYPE copy;
        if (!Choose(chosen, found, offered, copy)) {
            return true;
        }
        auto* wave = reinterpret_cast<WAVEFORMATEX*>(chosen.pbFormat);
        if (channelDistance == 0) {
            wave->nChannels = static_cast<uint16_t>(
                config.channels - ((config.channels - capability.minChannels) % capability.channelStep));
            // The block size follows the channel count: 16 bits and 2 channels give 16 * 2 / 8 = 4
            // bytes.
            wave->nBlockAlign = static_cast<uint16_t>(wave->wBitsPerSample * wave->nChannels / 8);
        }
        if (rateDistance == 0) {
            wave->nSamplesPerSec = static_cast<DWORD>(
                config.sampleRate - ((config.sampleRate - capability.minSampleRate) % capability.sampleRateStep));
        }
        // Must come after both adjustments, as it depends on each: 4 bytes at 48000 Hz give 192000
        // bytes per second.
        wave->nAvgBytesPerSec = wave->nBlockAlign * wave->nSamplesPerSec;
        best = value;
        return value != 0;
    });
    if (!walked) {
        if (found) {
            FreeMediaType(chosen);
        }
        logError(kAudioNoCaps);
        return false;
    }
    if (found) {
        type = chosen;
    }
    return found;
}

}  // namespace DShow
