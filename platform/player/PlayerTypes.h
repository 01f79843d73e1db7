// The player library's plain records and codes: play statuses, the frame record (Bitmap), the audio block record
// (Samples) and the callback function types of PlayerSDK.
//
// Threads: plain values; whoever holds one owns it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace playersdk {

// Play statuses, raised through PlayerSDK::OnStatus on the player's thread.
enum StatusCode : int {
    kStatusReady = 0,         // the location is open
    kStatusRetry = 1,         // a failed open is tried again (forced retry)
    kStatusTimeout = 2,       // no data for the time-out
    kStatusReadError = 3,     // a read broke off
    kStatusConnectError = 4,  // the location could not be opened
    kStatusInitError = 5,     // no decodable stream
    kStatusPlaying = 6,       // the first frame after Play (and after each resume)
    kStatusPaused = 7,
    kStatus8 = 8,         // not raised by the player itself; the test controls may raise it
    kStatusFinished = 9,  // the end of a file (or of a stream the server ended)
};

// Pixel formats of Bitmap (and the frame format asked for with SetCallback; 0 asks for 3).
enum BitmapFormat : int32_t {
    kBitmapRgb24 = 1,  // R, G, B
    kBitmapBgr24 = 2,  // B, G, R
    kBitmapBgra = 3,   // B, G, R, A (32 bits)
    kBitmapRgba = 4,   // R, G, B, A (32 bits)
    kBitmapI420 = 5,   // Y plane, then U and V planes of half width and height
    kBitmapNv12 = 7,   // Y plane, then interleaved U, V of half width and height
};

// One video frame: tightly packed pixels, valid only during the call that hands it out.
struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;  // BitmapFormat
    int32_t size = 0;    // bytes
    int64_t pts = 0;     // presentation time, milliseconds
    const uint8_t* data = nullptr;
};

// Sample formats of Samples and AudioRenderer::Init.
enum SampleFormat : int32_t {
    kSampleS16 = 1,  // 16-bit signed, interleaved
};

// One block of audio: interleaved samples, valid only during the call that hands it out. The presentation time sits
// at the same offset as Bitmap's, so a frame function may read it from either record.
struct Samples {
    const uint8_t* data = nullptr;
    int32_t size = 0;    // bytes
    int32_t format = 0;  // SampleFormat
    int64_t pts = 0;     // presentation time, milliseconds
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t frames = 0;  // samples per channel
    int32_t reserved = 0;
};

static_assert(offsetof(Bitmap, pts) == offsetof(Samples, pts));

// An output device of AudioRenderer; null picks the default device.
struct AudioDevice {
    const char* name = nullptr;
};

// Status function: (status, context); its result is not read.
typedef int (*StatusFunction)(StatusCode status, void* context);
// Frame function: (isVideo, the Bitmap or Samples record, context).
typedef void (*FrameFunction)(bool isVideo, const void* frame, void* context);
// Live-question function: (the payload of an H.264 user-data SEI unit after its 16-byte id, its size, context).
typedef void (*LiveQuestionFunction)(const char* data, int size, void* context);

}  // namespace playersdk
