// The converter filter the capture graph builder puts between a device and a sink that does not take the device's
// format (dshow/FrameConverter.h for the pairs). Its input takes a VideoInfo type of a convertible format; its output
// then offers every format the input converts to, at the input's size and frame interval. Each received frame is
// converted into a sample of the output's allocator and delivered at once on the same thread, with the input's
// times; a new input type carried by a sample goes out with the next output sample.
//
// Threads: as FilterBase; Receive on the upstream streaming thread.
#pragma once

#include <mutex>
#include <optional>

#include "dshow/FilterBase.h"
#include "dshow/FrameConverter.h"
#include "dshow/IMediaSample.h"
#include "dshow/MediaType.h"

namespace dshow {

class SinkPin;
class SourcePin;

class ConverterFilter : public FilterBase {
public:
    ConverterFilter();

    IPin* Input() const;
    IPin* Output() const;

private:
    static bool Accepts(const AM_MEDIA_TYPE& type);
    void OnInputConnected(const MediaType& type);
    HRESULT OnSample(IMediaSample* sample);

    SinkPin* input_ = nullptr;
    SourcePin* output_ = nullptr;
    std::mutex mutex_;  // the input format, read on the streaming thread
    PixelFormat from_ = PixelFormat::YUY2;
    int width_ = 0;
    int height_ = 0;
    REFERENCE_TIME interval_ = 0;
    FrameConverter converter_;
};

}  // namespace dshow
