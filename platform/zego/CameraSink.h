// The filter at the end of the SDK's camera graph (zego/CameraCapture.h): one input pin taking the raw video formats
// the SDK converts itself (I420, YV12, NV12, YUY2, UYVY, Y800, RGB24, RGB32), which records the connected format and
// hands each sample's bytes to its owner on the streaming thread.
//
// Threads: connection on the graph's thread; samples on the camera's streaming thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "dshow/FilterBase.h"
#include "dshow/PixelFormat.h"

namespace zego {

class CameraSink : public dshow::FilterBase {
public:
    using SampleFn = std::function<void(const uint8_t* data, size_t bytes)>;

    // The connection's format: bottom-up for RGB formats.
    struct Format {
        dshow::PixelFormat pixels = dshow::PixelFormat::I420;
        int width = 0;
        int height = 0;
        bool bottomUp = false;
        int64_t interval = 0;  // 100-ns units per frame; 0 when the type does not say
    };

    explicit CameraSink(SampleFn sample);

    dshow::IPin* Input() const { return input_; }
    Format Connected() const;
    // Whether the sink takes a type of this subtype.
    static bool Takes(const dshow::AM_MEDIA_TYPE& type);

private:
    void OnConnected(const dshow::MediaType& type);

    const SampleFn sample_;
    dshow::IPin* input_ = nullptr;
    mutable std::mutex mutex_;
    Format format_;
};

}  // namespace zego
