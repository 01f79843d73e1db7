// Encodes the colour-bar picture for the synthetic cameras that deliver MJPG (FFmpeg's MJPEG encoder) or H264
// (libx264 through FFmpeg: Annex B access units, an IDR frame with its parameter sets every 30 frames, no delay).
//
// Threads: one object per stream, used by that stream's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "dshow/PixelFormat.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace dshow {

class PatternEncoder {
public:
    PatternEncoder(PixelFormat format, int width, int height, REFERENCE_TIME interval);
    ~PatternEncoder();
    PatternEncoder(const PatternEncoder&) = delete;
    PatternEncoder& operator=(const PatternEncoder&) = delete;

    bool Ok() const { return context_ != nullptr; }
    // Encodes the picture as frame `number`; `keyFrame` tells whether the unit starts a group. Empty on failure.
    std::vector<uint8_t> Encode(int64_t number, bool& keyFrame);

private:
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

}  // namespace dshow
