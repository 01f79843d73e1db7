// The stream of a synthetic camera's video pin: the colour bars in the connected format, a new frame number in
// every raw frame (and for a numbered camera the frame code with the number and the capture time on the clock layer),
// MJPG pictures, or H264 access units split over three parts.
//
// Threads: the pin's streaming thread.
#pragma once

#include <memory>
#include <vector>

#include "dshow/PatternEncoder.h"
#include "dshow/PixelFormat.h"
#include "dshow/StreamProducer.h"

namespace dshow {

class PatternVideoProducer : public StreamProducer {
public:
    static constexpr size_t kH264Parts = 3;

    explicit PatternVideoProducer(bool numbered = false) : numbered_(numbered) {}

    REFERENCE_TIME Begin(const AM_MEDIA_TYPE& type, long bufferBytes) override;
    void Produce(int64_t n, std::vector<std::span<const uint8_t>>& parts, bool& keyFrame) override;

private:
    const bool numbered_;
    PixelFormat format_ = PixelFormat::YUY2;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> picture_;  // raw: the bars; MJPG: the encoded bars
    std::vector<uint8_t> frame_;    // raw: the picture with this frame's number
    std::vector<uint8_t> unit_;     // H264: this frame's access unit
    std::unique_ptr<PatternEncoder> encoder_;
};

}  // namespace dshow
