// One step of the camera filter chain: works on an I420 camera frame, possibly through a second frame of the same
// size, and names the frame that holds its result.
//
// Threads: the camera's capture thread, under the filter-chain lock (AVFilterChain).
#pragma once

#include "libVkLiveSdk/VelkanLiveSDK.h"

class AVFilterBase {
public:
    virtual ~AVFilterBase() = default;
    // The filter's place in the chain (ascending).
    virtual int GetOrder() const = 0;
    // Works on `current`, may write `other` or read it as a second picture, and returns the frame that now holds the
    // result (`current` or `other`). Both frames are whole I420 frames of the same size.
    virtual NS_VelkanliveSdk::VideoFrame* Process(NS_VelkanliveSdk::VideoFrame* current,
                                                  NS_VelkanliveSdk::VideoFrame* other) = 0;
};
