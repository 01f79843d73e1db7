// A frame record that owns its pixels: the staging and display frames through which preview frames cross from SDK
// threads to the UI thread; and the check that a frame from the library holds the picture its header names.
//
// Threads: AVVideoFrame is not thread-safe (the service guards each frame with its frame lock); the check and the
// malformed-frame log may be used from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libVkLiveSdk/VelkanLiveSDK.h"

class AVVideoFrame {
public:
    // Copies the header and `size` bytes of pixels (none when the data is null). The storage is kept while it holds
    // the pixels and is at most 1.2 times their size; otherwise it is made exactly their size, so a stream of
    // same-size frames allocates nothing.
    void CopyFrom(const NS_VelkanliveSdk::VideoFrame& source);
    void CopyFrom(const AVVideoFrame& source) { CopyFrom(source.frame_); }
    // The record, pointing at the owned pixels.
    NS_VelkanliveSdk::VideoFrame* Get() { return &frame_; }
    bool Empty() const { return frame_.size <= 0; }
    // Bytes of storage the frame owns.
    size_t StorageSize() const { return pixels_.size(); }

private:
    NS_VelkanliveSdk::VideoFrame frame_;
    std::vector<uint8_t> pixels_;
};

// Copies `source` into `target` (the frame copy of the preview paths).
void CopyVideoFrame(AVVideoFrame& target, const NS_VelkanliveSdk::VideoFrame& source);

// Bytes of an I420 picture of `width` × `height` (planes Y, U, V; chroma rounded up); 0 for a size not above zero.
size_t I420Bytes(int width, int height);
// Whether `frame` holds a whole picture: data, a positive width, height and length, and at least the I420 bytes of
// its size (every format the library hands out needs as many or more).
bool IsWholeFrame(const NS_VelkanliveSdk::VideoFrame* frame);

// Logs frames that are not whole, at most once a second (on the clock layer) per log, with the place that met them.
class MalformedFrameLog {
public:
    explicit constexpr MalformedFrameLog(const char* where) : where_(where) {}
    // Answers whether `frame` is whole; logs it when it is not and the last line is a second old.
    bool Check(const NS_VelkanliveSdk::VideoFrame* frame);

private:
    const char* where_;
    std::atomic<uint64_t> nextLogMs_{0};
};
