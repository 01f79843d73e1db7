// The stream of a machine camera's capture pin: on Run the camera's node starts streaming the connected format;
// each frame the driver fills is handed on in the layer's layout (raw frames repacked where the driver pads its
// lines, MJPEG pictures as they come), stamped with the driver's capture time. A camera that goes away mid-run
// (unplugged: ENODEV) ends the stream, as a synthetic camera's unplug does.
//
// Threads: as StreamProducer.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "dshow/StreamProducer.h"
#include "dshow/V4l2Probe.h"
#include "dshow/V4l2Stream.h"

namespace dshow {

class V4l2Producer : public StreamProducer {
public:
    V4l2Producer(std::shared_ptr<V4l2Io> io, V4l2Camera camera);
    ~V4l2Producer() override;

    HRESULT Prepare(const AM_MEDIA_TYPE& type) override;
    void End() override;
    REFERENCE_TIME Begin(const AM_MEDIA_TYPE& type, long bufferBytes) override;
    void Produce(int64_t n, std::vector<std::span<const uint8_t>>& parts, bool& keyFrame) override;
    bool DevicePaced() const override { return true; }
    Arrival Await(REFERENCE_TIME* time) override;
    void Interrupt() override;

private:
    const std::shared_ptr<V4l2Io> io_;
    const V4l2Camera camera_;

    std::mutex mutex_;  // guards stream_ against Interrupt
    std::unique_ptr<V4l2Stream> stream_;

    // The run's format and its first frame's time (streaming thread).
    PixelFormat format_ = PixelFormat::YUY2;
    int width_ = 0;
    int height_ = 0;
    REFERENCE_TIME interval_ = 0;
    std::optional<REFERENCE_TIME> firstTime_;
    std::vector<uint8_t> frame_;  // sized for the format's largest frame
    size_t frameBytes_ = 0;       // of the frame in it
};

}  // namespace dshow
