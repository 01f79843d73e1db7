// The stream of a synthetic audio pin: a sine tone in the connected PCM format (16-bit integer or 32-bit float, any
// rate and channel count), in packets of the allocator's buffer size.
//
// Threads: the pin's streaming thread.
#pragma once

#include <vector>

#include "dshow/StreamProducer.h"

namespace dshow {

class ToneProducer : public StreamProducer {
public:
    explicit ToneProducer(double toneHz) : toneHz_(toneHz) {}

    REFERENCE_TIME Begin(const AM_MEDIA_TYPE& type, long bufferBytes) override;
    void Produce(int64_t n, std::vector<std::span<const uint8_t>>& parts, bool& keyFrame) override;

private:
    const double toneHz_;
    int channels_ = 0;
    int rate_ = 0;
    bool isFloat_ = false;
    size_t frames_ = 0;  // sample frames per packet
    double phase_ = 0;
    std::vector<uint8_t> packet_;
};

}  // namespace dshow
