// A frame record that owns its pixels: the staging and display frames through which preview frames cross from SDK
// threads to the UI thread.
//
// Threads: not thread-safe; the service guards each frame with its frame lock.
#pragma once

#include <cstdint>
#include <vector>

#include "libVkLiveSdk/VelkanLiveSDK.h"

class AVVideoFrame {
public:
    // Copies the header and `size` bytes of pixels (none when the data is null); the buffer grows as needed.
    void CopyFrom(const NS_VelkanliveSdk::VideoFrame& source);
    void CopyFrom(const AVVideoFrame& source) { CopyFrom(source.frame_); }
    // The record, pointing at the owned pixels.
    NS_VelkanliveSdk::VideoFrame* Get() { return &frame_; }
    bool Empty() const { return frame_.size <= 0; }

private:
    NS_VelkanliveSdk::VideoFrame frame_;
    std::vector<uint8_t> pixels_;
};

// Copies `source` into `target` (the frame copy of the preview paths).
void CopyVideoFrame(AVVideoFrame& target, const NS_VelkanliveSdk::VideoFrame& source);
