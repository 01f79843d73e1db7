// The media-type listing of the Media Foundation H.264 encoder.
#include "module/mf-encoders/MediaTypeLogger.h"

#include <obs.h>
#include <util/bmem.h>
#include <util/platform.h>

#include <array>
#include <cstring>
#include <cwchar>
#include <utility>

#include "mf/MfApi.h"
#include "module/mf-encoders/MFLog.h"

namespace onair_modules {

namespace {

using mf::E_FAIL;
using mf::FAILED;
using mf::S_OK;
using mf::SUCCEEDED;

// Writes the attributes of a media type to the log, one line each, for diagnosis. The listing
// walks the attributes by index, turns each key into a readable name and picks a text form from
// the key and the value's type. Names come from a fixed table, with the GUID's own text form as
// the fallback, and travel as COM task memory that a small owner type frees. A value that cannot
// be shown ends the listing early, but the lines already written stay in the log.
constexpr size_t kMaxLine = 259;  // characters of one formatted line

// Searched from the front, so the first entry with a matching GUID wins. The extent is written out
// and has to grow with each name added: more initializers than it allows do not compile.
constexpr std::array<std::pair<mf::GUID, const wchar_t*>, 138> kNames{{
    {mf::MF_MT_MAJOR_TYPE, L"MF_MT_MAJOR_TYPE"},
    {mf::MF_MT_SUBTYPE, L"MF_MT_SUBTYPE"},
    {mf::MF_MT_ALL_SAMPLES_INDEPENDENT, L"MF_MT_ALL_SAMPLES_INDEPENDENT"},
    {mf::MF_MT_FIXED_SIZE_SAMPLES, L"MF_MT_FIXED_SIZE_SAMPLES"},
    {mf::MF_MT_COMPRESSED, L"MF_MT_COMPRESSED"},
    {mf::MF_MT_SAMPLE_SIZE, L"MF_MT_SAMPLE_SIZE"},
    {mf::MF_MT_WRAPPED_TYPE, L"MF_MT_WRAPPED_TYPE"},
    {mf::MF_MT_AUDIO_NUM_CHANNELS, L"MF_MT_AUDIO_NUM_CHANNELS"},
    {mf::MF_MT_AUDIO_SAMPLES_PER_SECOND, L"MF_MT_AUDIO_SAMPLES_PER_SECOND"},
    {mf::MF_MT_AUDIO_FLOAT_SAMPLES_PER_SECOND, L"MF_MT_AUDIO_FLOAT_SAMPLES_PER_SECOND"},
    {mf::MF_MT_AUDIO_AVG_BYTES_PER_SECOND, L"MF_MT_AUDIO_AVG_BYTES_PER_SECOND"},
    {mf::MF_MT_AUDIO_BLOCK_ALIGNMENT, L"MF_MT_AUDIO_BLOCK_ALIGNMENT"},
    {mf::MF_MT_AUDIO_BITS_PER_SAMPLE, L"MF_MT_AUDIO_BITS_PER_SAMPLE"},
    {mf::MF_MT_AUDIO_VALID_BITS_PER_SAMPLE, L"MF_MT_AUDIO_VALID_BITS_PER_SAMPLE"},
    {mf::MF_MT_AUDIO_SAMPLES_PER_BLOCK, L"MF_MT_AUDIO_SAMPLES_PER_BLOCK"},
    {mf::MF_MT_AUDIO_CHANNEL_MASK, L"MF_MT_AUDIO_CHANNEL_MASK"},
    {mf::MF_MT_AUDIO_FOLDDOWN_MATRIX, L"MF_MT_AUDIO_FOLDDOWN_MATRIX"},
    {mf::MF_MT_AUDIO_WMADRC_PEAKREF, L"MF_MT_AUDIO_WMADRC_PEAKREF"},
    {mf::MF_MT_AUDIO_WMADRC_PEAKTARGET, L"MF_MT_AUDIO_WMADRC_PEAKTARGET"},
    {mf::MF_MT_AUDIO_WMADRC_AVGREF, L"MF_MT_AUDIO_WMADRC_AVGREF"},
    {mf::MF_MT_AUDIO_WMADRC_AVGTARGET, L"MF_MT_AUDIO_WMADRC_AVGTARGET"},
    {mf::MF_MT_AUDIO_PREFER_WAVEFORMATEX, L"MF_MT_AUDIO_PREFER_WAVEFORMATEX"},
    {mf::MF_MT_AAC_PAYLOAD_TYPE, L"MF_MT_AAC_PAYLOAD_TYPE"},
    {mf::MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, L"MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION"},
    {mf::MF_MT_FRAME_SIZE, L"MF_MT_FRAME_SIZE"},
    {mf::MF_MT_FRAME_RATE, L"MF_MT_FRAME_RATE"},
    {mf::MF_MT_FRAME_RATE_RANGE_MAX, L"MF_MT_FRAME_RATE_RANGE_MAX"},
    {mf::MF_MT_FRAME_RATE_RANGE_MIN, L"MF_MT_FRAME_RATE_RANGE_MIN"},
    {mf::MF_MT_PIXEL_ASPECT_RATIO, L"MF_MT_PIXEL_ASPECT_RATIO"},
    {mf::MF_MT_DRM_FLAGS, L"MF_MT_DRM_FLAGS"},
    {mf::MF_MT_PAD_CONTROL_FLAGS, L"MF_MT_PAD_CONTROL_FLAGS"},
    {mf::MF_MT_SOURCE_CONTENT_HINT, L"MF_MT_SOURCE_CONTENT_HINT"},
    {mf::MF_MT_VIDEO_CHROMA_SITING, L"MF_MT_VIDEO_CHROMA_SITING"},
    {mf::MF_MT_INTERLACE_MODE, L"MF_MT_INTERLACE_MODE"},
    {mf::MF_MT_TRANSFER_FUNCTION, L"MF_MT_TRANSFER_FUNCTION"},
    {mf::MF_MT_VIDEO_PRIMARIES, L"MF_MT_VIDEO_PRIMARIES"},
    {mf::MF_MT_CUSTOM_VIDEO_PRIMARIES, L"MF_MT_CUSTOM_VIDEO_PRIMARIES"},
    {mf::MF_MT_YUV_MATRIX, L"MF_MT_YUV_MATRIX"},
    {mf::MF_MT_VIDEO_LIGHTING, L"MF_MT_VIDEO_LIGHTING"},
    {mf::MF_MT_VIDEO_NOMINAL_RANGE, L"MF_MT_VIDEO_NOMINAL_RANGE"},
    {mf::MF_MT_GEOMETRIC_APERTURE, L"MF_MT_GEOMETRIC_APERTURE"},
    {mf::MF_MT_MINIMUM_DISPLAY_APERTURE, L"MF_MT_MINIMUM_DISPLAY_APERTURE"},
    {mf::MF_MT_PAN_SCAN_APERTURE, L"MF_MT_PAN_SCAN_APERTURE"},
    {mf::MF_MT_PAN_SCAN_ENABLED, L"MF_MT_PAN_SCAN_ENABLED"},
    {mf::MF_MT_AVG_BITRATE, L"MF_MT_AVG_BITRATE"},
    {mf::MF_MT_AVG_BIT_ERROR_RATE, L"MF_MT_AVG_BIT_ERROR_RATE"},
    {mf::MF_MT_MAX_KEYFRAME_SPACING, L"MF_MT_MAX_KEYFRAME_SPACING"},
    {mf::MF_MT_DEFAULT_STRIDE, L"MF_MT_DEFAULT_STRIDE"},
    {mf::MF_MT_PALETTE, L"MF_MT_PALETTE"},
    {mf::MF_MT_USER_DATA, L"MF_MT_USER_DATA"},
    {mf::MF_MT_AM_FORMAT_TYPE, L"MF_MT_AM_FORMAT_TYPE"},
    {mf::MF_MT_MPEG_START_TIME_CODE, L"MF_MT_MPEG_START_TIME_CODE"},
    {mf::MF_MT_MPEG2_PROFILE, L"MF_MT_MPEG2_PROFILE"},
    {mf::MF_MT_MPEG2_LEVEL, L"MF_MT_MPEG2_LEVEL"},
    {mf::MF_MT_MPEG2_FLAGS, L"MF_MT_MPEG2_FLAGS"},
    {mf::MF_MT_MPEG_SEQUENCE_HEADER, L"MF_MT_MPEG_SEQUENCE_HEADER"},
    {mf::MF_MT_DV_AAUX_SRC_PACK_0, L"MF_MT_DV_AAUX_SRC_PACK_0"},
    {mf::MF_MT_DV_AAUX_CTRL_PACK_0, L"MF_MT_DV_AAUX_CTRL_PACK_0"},
    {mf::MF_MT_DV_AAUX_SRC_PACK_1, L"MF_MT_DV_AAUX_SRC_PACK_1"},
    {mf::MF_MT_DV_AAUX_CTRL_PACK_1, L"MF_MT_DV_AAUX_CTRL_PACK_1"},
    {mf::MF_MT_DV_VAUX_SRC_PACK, L"MF_MT_DV_VAUX_SRC_PACK"},
    {mf::MF_MT_DV_VAUX_CTRL_PACK, L"MF_MT_DV_VAUX_CTRL_PACK"},
    {mf::MF_MT_ARBITRARY_HEADER, L"MF_MT_ARBITRARY_HEADER"},
    {mf::MF_MT_ARBITRARY_FORMAT, L"MF_MT_ARBITRARY_FORMAT"},
    {mf::MF_MT_IMAGE_LOSS_TOLERANT, L"MF_MT_IMAGE_LOSS_TOLERANT"},
    {mf::MF_MT_MPEG4_SAMPLE_DESCRIPTION, L"MF_MT_MPEG4_SAMPLE_DESCRIPTION"},
    {mf::MF_MT_MPEG4_CURRENT_SAMPLE_ENTRY, L"MF_MT_MPEG4_CURRENT_SAMPLE_ENTRY"},
    {mf::MF_MT_ORIGINAL_4CC, L"MF_MT_ORIGINAL_4CC"},
    {mf::MF_MT_ORIGINAL_WAVE_FORMAT_TAG, L"MF_MT_ORIGINAL_WAVE_FORMAT_TAG"},
    {mf::MFMediaType_Audio, L"MFMediaType_Audio"},
    {mf::MFMediaType_Video, L"MFMediaType_Video"},
    {mf::MFMediaType_Protected, L"MFMediaType_Protected"},
    {mf::MFMediaType_SAMI, L"MFMediaType_SAMI"},
    {mf::MFMediaType_Script, L"MFMediaType_Script"},
    {mf::MFMediaType_Image, L"MFMediaType_Image"},
    {mf::MFMediaType_HTML, L"MFMediaType_HTML"},
    {mf::MFMediaType_Binary, L"MFMediaType_Binary"},
    {mf::MFMediaType_FileTransfer, L"MFMediaType_FileTransfer"},
    {mf::MFVideoFormat_AI44, L"MFVideoFormat_AI44"},
    {mf::MFVideoFormat_ARGB32, L"MFVideoFormat_ARGB32"},
    {mf::MFVideoFormat_AYUV, L"MFVideoFormat_AYUV"},
    {mf::MFVideoFormat_DV25, L"MFVideoFormat_DV25"},
    {mf::MFVideoFormat_DV50, L"MFVideoFormat_DV50"},
    {mf::MFVideoFormat_DVH1, L"MFVideoFormat_DVH1"},
    {mf::MFVideoFormat_DVSD, L"MFVideoFormat_DVSD"},
    {mf::MFVideoFormat_DVSL, L"MFVideoFormat_DVSL"},
    {mf::MFVideoFormat_H264, L"MFVideoFormat_H264"},
    {mf::MFVideoFormat_I420, L"MFVideoFormat_I420"},
    {mf::MFVideoFormat_IYUV, L"MFVideoFormat_IYUV"},
    {mf::MFVideoFormat_M4S2, L"MFVideoFormat_M4S2"},
    {mf::MFVideoFormat_MJPG, L"MFVideoFormat_MJPG"},
    {mf::MFVideoFormat_MP43, L"MFVideoFormat_MP43"},
    {mf::MFVideoFormat_MP4S, L"MFVideoFormat_MP4S"},
    {mf::MFVideoFormat_MP4V, L"MFVideoFormat_MP4V"},
    {mf::MFVideoFormat_MPG1, L"MFVideoFormat_MPG1"},
    {mf::MFVideoFormat_MSS1, L"MFVideoFormat_MSS1"},
    {mf::MFVideoFormat_MSS2, L"MFVideoFormat_MSS2"},
    {mf::MFVideoFormat_NV11, L"MFVideoFormat_NV11"},
    {mf::MFVideoFormat_NV12, L"MFVideoFormat_NV12"},
    {mf::MFVideoFormat_P010, L"MFVideoFormat_P010"},
    {mf::MFVideoFormat_P016, L"MFVideoFormat_P016"},
    {mf::MFVideoFormat_P210, L"MFVideoFormat_P210"},
    {mf::MFVideoFormat_P216, L"MFVideoFormat_P216"},
    {mf::MFVideoFormat_RGB24, L"MFVideoFormat_RGB24"},
    {mf::MFVideoFormat_RGB32, L"MFVideoFormat_RGB32"},
    {mf::MFVideoFormat_RGB555, L"MFVideoFormat_RGB555"},
    {mf::MFVideoFormat_RGB565, L"MFVideoFormat_RGB565"},
    {mf::MFVideoFormat_RGB8, L"MFVideoFormat_RGB8"},
    {mf::MFVideoFormat_UYVY, L"MFVideoFormat_UYVY"},
    {mf::MFVideoFormat_v210, L"MFVideoFormat_v210"},
    {mf::MFVideoFormat_v410, L"MFVideoFormat_v410"},
    {mf::MFVideoFormat_WMV1, L"MFVideoFormat_WMV1"},
    {mf::MFVideoFormat_WMV2, L"MFVideoFormat_WMV2"},
    {mf::MFVideoFormat_WMV3, L"MFVideoFormat_WMV3"},
    {mf::MFVideoFormat_WVC1, L"MFVideoFormat_WVC1"},
    {mf::MFVideoFormat_Y210, L"MFVideoFormat_Y210"},
    {mf::MFVideoFormat_Y216, L"MFVideoFormat_Y216"},
    {mf::MFVideoFormat_Y410, L"MFVideoFormat_Y410"},
    {mf::MFVideoFormat_Y416, L"MFVideoFormat_Y416"},
    {mf::MFVideoFormat_Y41P, L"MFVideoFormat_Y41P"},
    {mf::MFVideoFormat_Y41T, L"MFVideoFormat_Y41T"},
    {mf::MFVideoFormat_YUY2, L"MFVideoFormat_YUY2"},
    {mf::MFVideoFormat_YV12, L"MFVideoFormat_YV12"},
    {mf::MFVideoFormat_YVYU, L"MFVideoFormat_YVYU"},
    {mf::MFAudioFormat_PCM, L"MFAudioFormat_PCM"},
    {mf::MFAudioFormat_Float, L"MFAudioFormat_Float"},
    {mf::MFAudioFormat_DTS, L"MFAudioFormat_DTS"},
    {mf::MFAudioFormat_Dolby_AC3_SPDIF, L"MFAudioFormat_Dolby_AC3_SPDIF"},
    {mf::MFAudioFormat_DRM, L"MFAudioFormat_DRM"},
    {mf::MFAudioFormat_WMAudioV8, L"MFAudioFormat_WMAudioV8"},
    {mf::MFAudioFormat_WMAudioV9, L"MFAudioFormat_WMAudioV9"},
    {mf::MFAudioFormat_WMAudio_Lossless, L"MFAudioFormat_WMAudio_Lossless"},
    {mf::MFAudioFormat_WMASPDIF, L"MFAudioFormat_WMASPDIF"},
    {mf::MFAudioFormat_MSP1, L"MFAudioFormat_MSP1"},
    {mf::MFAudioFormat_MP3, L"MFAudioFormat_MP3"},
    {mf::MFAudioFormat_MPEG, L"MFAudioFormat_MPEG"},
    {mf::MFAudioFormat_AAC, L"MFAudioFormat_AAC"},
    {mf::MFAudioFormat_ADTS, L"MFAudioFormat_ADTS"},
}};

// Values shown as "high x low".
constexpr std::array<mf::GUID, 5> kPairs{mf::MF_MT_FRAME_RATE, mf::MF_MT_FRAME_RATE_RANGE_MAX,
                                         mf::MF_MT_FRAME_RATE_RANGE_MIN, mf::MF_MT_FRAME_SIZE,
                                         mf::MF_MT_PIXEL_ASPECT_RATIO};
// Values shown as an area: "(x,y) (width,height)".
constexpr std::array<mf::GUID, 3> kAreas{mf::MF_MT_GEOMETRIC_APERTURE, mf::MF_MT_MINIMUM_DISPLAY_APERTURE,
                                         mf::MF_MT_PAN_SCAN_APERTURE};

// The table length is deduced, so the pair and area tables can differ in size and grow without a
// change here.
template <size_t N>
bool Among(const std::array<mf::GUID, N>& table, const mf::GUID& guid) {
    for (const mf::GUID& entry : table) {
        if (entry == guid) {
            return true;
        }
    }
    return false;
}

// The result is a literal from the table and must not be freed; GetGuidName makes the copy that
// callers may free. Null means the GUID is not listed.
const wchar_t* KnownName(const mf::GUID& guid) {
    for (const auto& [known, name] : kNames) {
        if (known == guid) {
            return name;
        }
    }
    return nullptr;
}

// A video area record: offsets as 16.16 fixed-point numbers, then the size.
struct Offset {
    // The fraction comes before the whole part because the record is copied byte for byte from the
    // attribute, so the order and widths of these fields must not change.
    uint16_t fract;
    int16_t value;
};
struct Area {
    Offset x;
    Offset y;
    int32_t cx;
    int32_t cy;
};
// Two offsets of 4 bytes and two sizes of 4 bytes make 16. Padding or a changed field would break
// both the memcpy in LogItem and its length check, so it stops the build instead.
static_assert(sizeof(Area) == 16);

// The fraction counts in steps of 1/65536 and is added even to a negative whole part: value 1 with
// fract 32768 gives 1.5, and value -1 with fract 32768 gives -0.5.
double FixedPoint(const Offset& offset) { return offset.value + offset.fract / 65536.0; }

// Logs one wide line (formatted into at most kMaxLine characters; a longer one is left out).
template <class... Args>
void LogLine(const wchar_t* format, Args... args) {
    wchar_t line[kMaxLine + 1] = {};
    // The size passed includes the terminator, so 259 characters still fit. From 260 on swprintf
    // returns a negative number, and the line is dropped rather than cut.
    if (std::swprintf(line, kMaxLine + 1, format, args...) < 0) {
        return;
    }
    char* utf8 = nullptr;
    // A length of 0 makes libobs measure the string itself. The result is allocated by libobs,
    // which is why it goes back through bfree and not through free or CoTaskMemFree.
    os_wcs_to_utf8_ptr(line, 0, &utf8);
    if (utf8 == nullptr) {
        return;
    }
    // The text is passed as an argument and not as the format, so a percent sign inside an
    // attribute's string is printed as it stands.
    blog(LOG_INFO, VK_MF_LINE("%s"), utf8);
    bfree(utf8);
}

// Frees a GetGuidName result on each way out of LogItem. A null pointer is fine, as CoTaskMemFree
// ignores it. Copying an object would free the text twice, so it is only built in place.
struct TaskText {
    wchar_t* text;
    ~TaskText() { mf::CoTaskMemFree(text); }
};

// The value of one attribute as text appended after "    <name>: "; false on a failure.
bool LogItem(const mf::GUID& key, const mf::PROPVARIANT& value) {
    TaskText name{MediaTypeLogger::GetGuidName(key)};
    if (name.text == nullptr) {
        return false;
    }
    // The type is tested as well as the key, because uhVal is meaningful only for VT_UI8. A pair
    // attribute of another type falls through to the switch and is shown by that type.
    if (Among(kPairs, key) && value.vt == mf::VT_UI8) {
        mf::UINT32 high = 0;
        mf::UINT32 low = 0;
        // Two 32-bit numbers share one 64-bit value, the first in the upper half. A frame size of
        // 0x0000078000000438 splits into 0x780 and 0x438 and is logged as "1920 x 1080"; a frame
        // rate prints its numerator and denominator the same way.
        mf::UnpackUINT64AsUINT32(value.uhVal, &high, &low);
        LogLine(L"    %ls: %u x %u", name.text, high, low);
        return true;
    }
    if (Among(kAreas, key)) {
        // An area must arrive as a byte array of at least 16 bytes, or the memcpy below would read
        // past its end. Anything else counts as a failure and ends the listing.
        if (value.vt != (mf::VT_VECTOR | mf::VT_UI1) || value.caub.cElems < sizeof(Area)) {
            return false;
        }
        Area area;
        // Copied instead of cast, since a byte buffer promises no alignment for Area. Bytes beyond
        // the first 16 are ignored.
        std::memcpy(&area, value.caub.pElems, sizeof(area));
        LogLine(L"    %ls: (%f,%f) (%d,%d)", name.text, FixedPoint(area.x), FixedPoint(area.y), area.cx, area.cy);
        return true;
    }
    // Values without a special form are shown by their variant type. Each case reads just the
    // union member that belongs to its type.
    switch (value.vt) {
        case mf::VT_UI4:
            LogLine(L"    %ls: %u", name.text, value.ulVal);
            return true;
        case mf::VT_UI8:
            LogLine(L"    %ls: %llu", name.text, static_cast<unsigned long long>(value.uhVal));
            return true;
        case mf::VT_R8:
            LogLine(L"    %ls: %f", name.text, value.dblVal);
            return true;
        // The value is itself a GUID, so it goes through the same name lookup as the key, giving
        // lines such as "MF_MT_MAJOR_TYPE: MFMediaType_Video". If no text can be made for it, the
        // item fails.
        case mf::VT_CLSID: {
            TaskText valueName{MediaTypeLogger::GetGuidName(*value.puuid)};
            if (valueName.text == nullptr) {
                return false;
            }
            LogLine(L"    %ls: %ls", name.text, valueName.text);
            return true;
        }
        case mf::VT_LPWSTR:
            LogLine(L"    %ls: %ls", name.text, value.pwszVal);
            return true;
        // Areas have already returned above, so only other byte arrays, such as codec headers,
        // arrive here. Their content is not dumped.
        case mf::VT_VECTOR | mf::VT_UI1:
            LogLine(L"    %ls: <<byte array>>", name.text);
            return true;
        case mf::VT_UNKNOWN:
            LogLine(L"    %ls: IUnknown", name.text);
            return true;
        // An unforeseen type is logged with its number and still counts as success, so that one
        // odd attribute does not cut off the rest of the listing.
        default:
            LogLine(L"    %ls: Unexpected attribute type (vt = %u)", name.text, static_cast<unsigned>(value.vt));
            return true;
    }
}

}  // namespace

// Both paths return memory from the COM task allocator, so a caller can free the result with
// CoTaskMemFree without knowing whether the name came from the table. Null means that the
// conversion or the allocation failed.
wchar_t* MediaTypeLogger::GetGuidName(const mf::GUID& guid) {
    const wchar_t* known = KnownName(guid);
    if (known == nullptr) {
        wchar_t* text = nullptr;
        // For an unlisted GUID the system allocates the text, in its usual form with braces and
        // hexadecimal digits.
        return SUCCEEDED(win::StringFromCLSID(guid, &text)) ? text : nullptr;
    }
    const size_t length = std::wcslen(known);
    auto* copy = static_cast<wchar_t*>(mf::CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
    if (copy != nullptr) {
        // The extra character carries the terminator along, matching the length + 1 that was
        // allocated.
        std::wmemcpy(copy, known, length + 1);
    }
    return copy;
}

// False for a null type, a failed read or an item that LogItem refuses. A type without attributes
// is not an error: it gets a line of its own, so the log shows that it was looked at.
bool MediaTypeLogger::LogMediaType(mf::IMFAttributes* type) {
    mf::UINT32 count = 0;
    if (type == nullptr || FAILED(type->GetCount(&count))) {
        return false;
    }
    if (count == 0) {
        LogLine(L"Empty media type.");
        return true;
    }
    for (mf::UINT32 i = 0; i < count; ++i) {
        mf::GUID key;
        mf::PROPVARIANT value;
        if (FAILED(type->GetItemByIndex(i, &key, &value))) {
            return false;
        }
        const bool logged = LogItem(key, value);
        // Has to come after LogItem, which reads strings and arrays the variant owns, and before
        // the result is tested, so that the early return does not leak them.
        mf::PropVariantClear(&value);
        if (!logged) {
            return false;
        }
    }
    return true;
}

}  // namespace onair_modules
