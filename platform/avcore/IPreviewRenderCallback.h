// Preview frames of a capture device. The core library finds it on the registered render callback object; only the
// layer's test controls raise it. Called on the client's callback thread.
#pragma once

#include <cstdint>

namespace VKL::AVCORE {

class IPreviewRenderCallback {
public:
    virtual void onPreviewData(uint32_t deviceId, int value1, int value2) = 0;
    virtual ~IPreviewRenderCallback() = default;
};

}  // namespace VKL::AVCORE
