// The camera filter chain: the filters applied to every local camera frame before the SDK sends or shows it, kept in
// ascending filter order, with the settings of the filters that have any, and the scratch frame the chain works
// through.
//
// Threads: Process runs on the camera's capture thread (any capture thread: a test camera and the room's camera may
// deliver at once); the settings run on the UI thread. One lock guards the chain, the filters' settings and the
// scratch frame, so a setting never changes within one frame and each frame sees one whole set of settings.
#pragma once

#include <mutex>

#include "Service/AV/AVFrameCheck.h"
#include "Service/AV/AVVideoFrame.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"

class AVFilterChain {
public:
    AVFilterChain();
    ~AVFilterChain();
    AVFilterChain(const AVFilterChain&) = delete;
    AVFilterChain& operator=(const AVFilterChain&) = delete;

    // Runs the chain on one camera frame, in place: the frame ends holding the filtered picture. A malformed frame
    // (AVFrameCheck) is left as it came.
    void Process(NS_VelkanliveSdk::VideoFrame* frame);

private:
    std::mutex mutex_;
    AVVideoFrame scratch_;
    AVFrameLogPacer malformedLog_;
};
