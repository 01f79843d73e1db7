// A frame record that owns its pixels: the staging and display frames through which preview frames cross from SDK
// threads to the UI thread.
//
// Threads: not thread-safe; the service guards each frame with its frame lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "libVkLiveSdk/VelkanLiveSDK.h"

class AVVideoFrame {
public:
    // Copies the header and `size` bytes of pixels (none when the data is null). The storage is kept while it holds
    // the pixels and is at most 1.2 times their size; otherwise it is made exactly their size (not cleared: the copy
    // writes it), so a stream of same-size frames allocates nothing.
    void CopyFrom(const NS_VelkanliveSdk::VideoFrame& source) { CopyFrom(source, 0); }
    // The same, but only the pixel bytes from `from` on are copied: the ones before are left as they are, for a caller
    // that writes them before anything reads them.
    void CopyFrom(const NS_VelkanliveSdk::VideoFrame& source, size_t from);
    void CopyFrom(const AVVideoFrame& source) { CopyFrom(source.frame_); }
    // The record, pointing at the owned pixels.
    NS_VelkanliveSdk::VideoFrame* Get() { return &frame_; }
    bool Empty() const { return frame_.size <= 0; }
    // Bytes of storage the frame owns.
    size_t StorageSize() const { return storage_; }

private:
    NS_VelkanliveSdk::VideoFrame frame_;
    std::unique_ptr<uint8_t[]> pixels_;
    size_t storage_ = 0;
};

// Copies `source` into `target` (the frame copy of the preview paths).
void CopyVideoFrame(AVVideoFrame& target, const NS_VelkanliveSdk::VideoFrame& source);
