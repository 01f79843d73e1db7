// Decoded frames of played streams. Called on the client's callback thread; a frame is valid only during the call.
#pragma once

#include <cstdint>

#include "avcore/AvCoreTypes.h"

namespace VKL::AVCORE {

class IRenderCallback {
public:
    virtual void onVideoData(uint32_t streamId, const RenderVideoFrame* frame) = 0;
    // The first value is not used (0).
    virtual void onRenderAudio(int unused, const RenderAudioFrame* frame) = 0;
    virtual ~IRenderCallback() = default;
};

}  // namespace VKL::AVCORE
