// Mappings of the engine's frame-format and speaker-layout codes onto libobs 29.
#include "common/EngineFormats.h"

namespace obs_func {

// Translates the engine's integer codes into libobs enums and answers how many rows a plane holds,
// one stateless switch per question. Codes arrive as plain int, so each switch must cope with
// values outside the enums: an unknown format gives VIDEO_FORMAT_NONE or 0 rows, while an unlisted
// layout passes through unchanged. A new format code needs a case in both format switches, or its
// frames map to a format but report no rows.
enum video_format ObsVideoFormat(int engineFormat) {
    switch (engineFormat) {
        case kEngineFormatI420:
            return VIDEO_FORMAT_I420;
        case kEngineFormatNV12:
            return VIDEO_FORMAT_NV12;
        case kEngineFormatYVYU:
            return VIDEO_FORMAT_YVYU;
        case kEngineFormatYUY2:
            return VIDEO_FORMAT_YUY2;
        case kEngineFormatUYVY:
            return VIDEO_FORMAT_UYVY;
        case kEngineFormatRGBA:  // the player's 32-bit formats deliver B, G, R, A in memory
        case kEngineFormatBGRA:
        case kEngineFormatARGB:
            return VIDEO_FORMAT_BGRA;
        case kEngineFormatBGRX:
        case kEngineFormatXRGB:
            // The libobs format carries no row order, so the bottom-up storage of XRGB is not
            // visible in this result.
            return VIDEO_FORMAT_BGRX;
        case kEngineFormatY800:
            return VIDEO_FORMAT_Y800;
        case kEngineFormatI444:
            return VIDEO_FORMAT_I444;
        default:
            return VIDEO_FORMAT_NONE;
    }
}

enum speaker_layout ObsSpeakerLayout(int engineLayout) {
    switch (engineLayout) {
        case kEngineSpeakers5Point1:
            return SPEAKERS_5POINT1;
        case kEngineSpeakers7Point1:
            return SPEAKERS_7POINT1;
        case kEngineSpeakers4Point0:
            return SPEAKERS_4POINT0;
        default:
            return static_cast<enum speaker_layout>(engineLayout);
    }
}

uint32_t EnginePlaneRows(int engineFormat, int plane, uint32_t height) {
    // Rounds up so that an odd last luma row still has its chroma row: 1080 gives 540, 1081 gives
    // 541.
    const uint32_t half = (height + 1) / 2;
    switch (engineFormat) {
        case kEngineFormatI420:
            return plane == 0 ? height : (plane <= 2 ? half : 0);
        case kEngineFormatNV12:
            return plane == 0 ? height : (plane == 1 ? half : 0);
        case kEngineFormatI444:
            return plane <= 2 ? height : 0;
        case kEngineFormatYVYU:
        case kEngineFormatYUY2:
        case kEngineFormatUYVY:
        case kEngineFormatRGBA:
        case kEngineFormatBGRA:
        case kEngineFormatARGB:
        case kEngineFormatBGRX:
        case kEngineFormatXRGB:
        case kEngineFormatY800:
            return plane == 0 ? height : 0;
        default:
            return 0;
    }
}

}  // namespace obs_func
