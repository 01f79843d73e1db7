// Reads the frame rate and colour names of a device's profile.
#include "common/EngineVideoConfig.h"

#include <media-io/video-io.h>
#include <strings.h>

#include <cstdlib>

#include "common/EngineFormats.h"

namespace obs_func {

namespace {

// Turns the text and numbers of a profile's video section into the engine's format code, libobs
// colour codes, sizes and a frame-rate fraction. ReadProfileVideo is the full pass: it calls the
// frame-rate rule, then feeds each colour name through its own lookup. Those lookups accept null,
// so an absent key needs no check at the call. Nothing is kept between calls, and the profile is
// only read.
constexpr char kVideo[] = "Video";
constexpr char kFpsType[] = "FPSType";
constexpr char kFpsInt[] = "FPSInt";
constexpr char kFpsNum[] = "FPSNum";
constexpr char kFpsDen[] = "FPSDen";
constexpr char kFpsCommon[] = "FPSCommon";

constexpr char kBaseCX[] = "BaseCX";
constexpr char kBaseCY[] = "BaseCY";
constexpr char kOutputCX[] = "OutputCX";
constexpr char kOutputCY[] = "OutputCY";
constexpr char kColorFormat[] = "ColorFormat";
constexpr char kColorSpace[] = "ColorSpace";
constexpr char kColorRange[] = "ColorRange";

constexpr char kI420[] = "I420";
constexpr char kNV12[] = "NV12";
constexpr char kI444[] = "I444";
constexpr char kSpace601[] = "601";
constexpr char kRangeFull[] = "Full";

// The null test must come first, because strcasecmp needs two real strings and a key without a
// value yields null.
bool SameText(const char* a, const char* b) { return a != nullptr && strcasecmp(a, b) == 0; }

}  // namespace

void ReadConfigFps(config_t* profile, uint32_t* num, uint32_t* den) {
    switch (config_get_uint(profile, kVideo, kFpsType)) {
        case 1:
            *num = static_cast<uint32_t>(config_get_uint(profile, kVideo, kFpsInt));
            *den = 1;
            return;
        // Both parts are taken as stored, for example 30000 and 1001 for 29.97 fps; a zero
        // denominator is not replaced here, so a caller must check before dividing.
        case 2:
            *num = static_cast<uint32_t>(config_get_uint(profile, kVideo, kFpsNum));
            *den = static_cast<uint32_t>(config_get_uint(profile, kVideo, kFpsDen));
            return;
        default:
            break;
    }
    // Only the leading integer counts: "30" gives 30/1, "29.97" gives 29/1, and text that starts
    // with no number gives 0/1.
    const char* common = config_get_string(profile, kVideo, kFpsCommon);
    if (common == nullptr) {
        *num = 0;
        *den = 0;
        return;
    }
    *num = static_cast<uint32_t>(std::atoi(common));
    *den = 1;
}

ProfileVideo ReadProfileVideo(config_t* profile, int formatFallback) {
    ProfileVideo video;
    ReadConfigFps(profile, &video.fpsNum, &video.fpsDen);
    video.format = EngineFormatFromName(config_get_string(profile, kVideo, kColorFormat), formatFallback);
    video.colorSpace = ColorSpaceFromName(config_get_string(profile, kVideo, kColorSpace));
    video.colorRange = ColorRangeFromName(config_get_string(profile, kVideo, kColorRange));
    // libobs returns 64-bit values, and the casts keep the low 32 bits without a range check.
    video.baseWidth = static_cast<uint32_t>(config_get_uint(profile, kVideo, kBaseCX));
    video.baseHeight = static_cast<uint32_t>(config_get_uint(profile, kVideo, kBaseCY));
    video.outputWidth = static_cast<uint32_t>(config_get_uint(profile, kVideo, kOutputCX));
    video.outputHeight = static_cast<uint32_t>(config_get_uint(profile, kVideo, kOutputCY));
    return video;
}

int EngineFormatFromName(const char* name, int fallback) {
    if (SameText(name, kI420)) return kEngineFormatI420;
    if (SameText(name, kNV12)) return kEngineFormatNV12;
    if (SameText(name, kI444)) return kEngineFormatI444;
    return fallback;
}

int ColorSpaceFromName(const char* name) { return SameText(name, kSpace601) ? VIDEO_CS_601 : VIDEO_CS_709; }

int ColorRangeFromName(const char* name) { return SameText(name, kRangeFull) ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL; }

}  // namespace obs_func
