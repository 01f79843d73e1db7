// Reports of the client's own publishes: the publish result and the size of the captured video. Called on the
// client's callback thread.
#pragma once

#include <cstdint>

namespace VKL::AVCORE {

class IPublisherCallback {
public:
    virtual void onPublish(uint32_t roomId, uint32_t streamId, int errorCode) = 0;
    virtual void onCaptureVideoSizeChanged(uint32_t roomId, uint32_t streamId, uint32_t fps, uint32_t bitsPerSecond,
                                           uint32_t width, uint32_t height) = 0;
    virtual ~IPublisherCallback() = default;
};

}  // namespace VKL::AVCORE
