// The pixel buffer of a screen or window capture and the frame it hands to its source: 32-bit pixels (engine format
// 9, blue-green-red-unused, top-down rows). The buffer is first sized from the physical screen and grows before a copy
// that needs more; a size it cannot get sends no frame.
//
// Threads: owned by one capture record; libobs orders the calls for one source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/ObsSource.h"
#include "win/Gdi.h"

namespace win_capture {

class CaptureBuffer {
public:
    // Sets the size the first allocation takes (from the physical screen); no effect once allocated.
    void SetInitialSize(size_t bytes);
    size_t InitialSize() const { return initial_; }
    // Makes room for `bytes` (at least the initial size); false when the memory cannot be had.
    bool Reserve(size_t bytes);
    uint8_t* Data() const { return data_.get(); }
    size_t Capacity() const { return capacity_; }
    bool Allocated() const { return data_ != nullptr; }

    // Grows the buffer for `width` x `height` pixels and reads `bitmap` (selected into `dc`) into it as top-down 32-bit
    // rows. False when the memory cannot be had (nothing read); `read` tells whether the pixels were read.
    bool ReadBitmap(win::HDC dc, win::HBITMAP bitmap, int width, int height, bool* read);

    // Hands width x height pixels of the buffer to `source` as one frame (line size width x 4).
    void Output(obs_func::obs_source_t* source, uint32_t width, uint32_t height);

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t capacity_ = 0;
    size_t initial_ = 0;
    obs_func::obs_source_frame frame_{};
};

}  // namespace win_capture
