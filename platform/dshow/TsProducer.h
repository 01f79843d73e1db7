// What a transport-stream card's pin streams (dshow/TestDevices.h, TransportStreamSpec): one second of an MPEG
// transport stream made once per spec with libavformat (H.264 from libx264, AAC or AC3 from FFmpeg's encoders, at the
// spec's packet ids), cut into 30 units of whole transport packets, repeated.
//
// Threads: Begin and Produce on the pin's streaming thread; the made streams are shared under a lock.
#pragma once

#include <memory>
#include <vector>

#include "dshow/StreamProducer.h"
#include "dshow/TestDevices.h"

namespace dshow {

class TsProducer : public StreamProducer {
public:
    explicit TsProducer(test::TransportStreamSpec spec) : spec_(spec) {}

    REFERENCE_TIME Begin(const AM_MEDIA_TYPE& type, long bufferBytes) override;
    void Produce(int64_t n, std::vector<std::span<const uint8_t>>& parts, bool& keyFrame) override;

    // The stream of a spec (made on first use; empty when FFmpeg failed).
    static std::shared_ptr<const std::vector<uint8_t>> Stream(const test::TransportStreamSpec& spec);

private:
    const test::TransportStreamSpec spec_;
    std::shared_ptr<const std::vector<uint8_t>> stream_;
    size_t unitBytes_ = 0;
    size_t partBytes_ = 0;
};

}  // namespace dshow
