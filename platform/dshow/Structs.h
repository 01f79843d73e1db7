// The records of the DirectShow interfaces: media types with their format blocks in the system's byte layouts,
// stream-configuration capability records, pin and filter information, allocator properties, mediums and the
// property-bag value.
//
// Format blocks are raw bytes (AM_MEDIA_TYPE::pbFormat, from the task allocator) read through these structures:
// VIDEOINFOHEADER is 88 bytes (time per frame at byte 40, bitmap header at 48), VIDEOINFOHEADER2 112 (bitmap header
// at 72), WAVEFORMATEX 18, WAVEFORMATEXTENSIBLE 40.
//
// Threads: plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dshow/DShowBase.h"

namespace dshow {

class IBaseFilter;
class IFilterGraph;

struct AM_MEDIA_TYPE {
    GUID majortype{};
    GUID subtype{};
    BOOL bFixedSizeSamples = 0;
    BOOL bTemporalCompression = 0;
    ULONG lSampleSize = 0;
    GUID formattype{};
    IUnknown* pUnk = nullptr;  // holder object, counted
    ULONG cbFormat = 0;
    BYTE* pbFormat = nullptr;  // task-allocator block of cbFormat bytes
};

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};

struct BITMAPINFOHEADER {
    DWORD biSize = 0;
    LONG biWidth = 0;
    LONG biHeight = 0;  // positive: bottom-up rows (RGB); YUV formats are top-down either way
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    DWORD biCompression = 0;  // four-character code, or 0 (BI_RGB)
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate = 0;
    DWORD dwBitErrorRate = 0;
    REFERENCE_TIME AvgTimePerFrame = 0;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88 && offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40 &&
              offsetof(VIDEOINFOHEADER, bmiHeader) == 48);

struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate = 0;
    DWORD dwBitErrorRate = 0;
    REFERENCE_TIME AvgTimePerFrame = 0;
    DWORD dwInterlaceFlags = 0;
    DWORD dwCopyProtectFlags = 0;
    DWORD dwPictAspectRatioX = 0;
    DWORD dwPictAspectRatioY = 0;
    DWORD dwControlFlags = 0;
    DWORD dwReserved2 = 0;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER2) == 112 && offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);

#pragma pack(push, 1)
struct WAVEFORMATEX {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    DWORD nSamplesPerSec = 0;
    DWORD nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;  // bytes following the structure
};
struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    uint16_t wValidBitsPerSample = 0;
    DWORD dwChannelMask = 0;
    GUID SubFormat{};
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18 && sizeof(WAVEFORMATEXTENSIBLE) == 40);

constexpr uint16_t WAVE_FORMAT_PCM = 0x0001;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 0x0003;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// The capability record of one video media type (IAMStreamConfig::GetStreamCaps), 128 bytes.
struct VIDEO_STREAM_CONFIG_CAPS {
    GUID guid{};
    ULONG VideoStandard = 0;
    SIZE InputSize;
    SIZE MinCroppingSize;
    SIZE MaxCroppingSize;
    int CropGranularityX = 0;
    int CropGranularityY = 0;
    int CropAlignX = 0;
    int CropAlignY = 0;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    int OutputGranularityX = 0;
    int OutputGranularityY = 0;
    int StretchTapsX = 0;
    int StretchTapsY = 0;
    int ShrinkTapsX = 0;
    int ShrinkTapsY = 0;
    LONGLONG MinFrameInterval = 0;
    LONGLONG MaxFrameInterval = 0;
    LONG MinBitsPerSecond = 0;
    LONG MaxBitsPerSecond = 0;
};
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);

// The capability record of one audio media type, 52 bytes.
struct AUDIO_STREAM_CONFIG_CAPS {
    GUID guid{};
    ULONG MinimumChannels = 0;
    ULONG MaximumChannels = 0;
    ULONG ChannelsGranularity = 0;
    ULONG MinimumBitsPerSample = 0;
    ULONG MaximumBitsPerSample = 0;
    ULONG BitsPerSampleGranularity = 0;
    ULONG MinimumSampleFrequency = 0;
    ULONG MaximumSampleFrequency = 0;
    ULONG SampleFrequencyGranularity = 0;
};
static_assert(sizeof(AUDIO_STREAM_CONFIG_CAPS) == 52);

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

constexpr size_t MAX_PIN_NAME = 128;
constexpr size_t MAX_FILTER_NAME = 128;

struct PIN_INFO {
    IBaseFilter* pFilter = nullptr;  // counted
    PIN_DIRECTION dir = PINDIR_INPUT;
    wchar_t achName[MAX_PIN_NAME] = {};
};

struct FILTER_INFO {
    wchar_t achName[MAX_FILTER_NAME] = {};
    IFilterGraph* pGraph = nullptr;  // counted, or null
};

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers = 0;
    LONG cbBuffer = 0;
    LONG cbAlign = 0;
    LONG cbPrefix = 0;
};

// A kernel-streaming medium: two pins with equal mediums belong together (a crossbar output and a device input).
struct REGPINMEDIUM {
    GUID clsMedium{};
    DWORD dw1 = 0;
    DWORD dw2 = 0;
};
static_assert(sizeof(REGPINMEDIUM) == 24);

// Header of a task-allocator block holding `Count` items after it (IKsPin::KsQueryMediums).
struct KSMULTIPLE_ITEM {
    ULONG Size = 0;  // bytes of the whole block, header included
    ULONG Count = 0;
};

// A counted array of GUIDs from the task allocator (ISpecifyPropertyPages::GetPages).
struct CAUUID {
    ULONG cElems = 0;
    GUID* pElems = nullptr;
};

// A property-bag value: only text values are kept.
enum VARENUM : uint16_t { VT_EMPTY = 0, VT_BSTR = 8 };
struct VARIANT {
    uint16_t vt = VT_EMPTY;
    std::wstring bstrVal;
};

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

}  // namespace dshow
