// The engine's own frame-format and speaker-layout codes and how they meet libobs 29: the codes the capture modules,
// the frame pipeline and the output settings pass stay the engine's; wherever a frame or an output reaches libobs
// they are mapped here.
//
// Threads: any thread (pure functions).
#pragma once

#include <media-io/audio-io.h>
#include <media-io/video-io.h>

namespace obs_func {

// Engine frame-format codes.
enum EngineVideoFormat : int {
    kEngineFormatNone = 0,
    kEngineFormatI420 = 1,   // three planes, 4:2:0
    kEngineFormatNV12 = 2,   // luma plane, interleaved chroma plane
    kEngineFormatYVYU = 3,   // packed 4:2:2
    kEngineFormatYUY2 = 4,   // packed 4:2:2
    kEngineFormatUYVY = 5,   // packed 4:2:2
    kEngineFormatRGBA = 6,   // 32-bit: the player's format 3 (B, G, R, A in memory)
    kEngineFormatBGRA = 7,   // 32-bit: the player's format 4
    kEngineFormatARGB = 8,   // 32-bit as libyuv calls it ARGB: B, G, R, A in memory
    kEngineFormatBGRX = 9,   // 32-bit pixels without alpha (window and screen captures)
    kEngineFormatXRGB = 10,  // 32-bit pixels without alpha, stored bottom row first
    kEngineFormatY800 = 11,  // grey plane
    kEngineFormatI444 = 12,  // three planes, 4:4:4
};

// Engine speaker-layout codes that differ from libobs 29's numbering; every other code is libobs's own.
enum EngineSpeakerLayout : int {
    kEngineSpeakers5Point1 = 7,
    kEngineSpeakers7Point1 = 9,
    kEngineSpeakers4Point0 = 10,
};

// The libobs format of an engine code; VIDEO_FORMAT_NONE for a code the engine does not define.
enum video_format ObsVideoFormat(int engineFormat);

// The libobs layout of an engine layout code (7 → 5.1, 9 → 7.1, 10 → 4.0; the others keep their value).
enum speaker_layout ObsSpeakerLayout(int engineLayout);

// Rows of plane `plane` in a frame of the engine format with `height` rows; 0 past the format's last plane and for
// an unknown format.
uint32_t EnginePlaneRows(int engineFormat, int plane, uint32_t height);

}  // namespace obs_func
