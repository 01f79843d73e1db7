// Owned copies of preview frames.
#include "Service/AV/AVVideoFrame.h"

#include <cstring>

namespace {

// Storage above this many times a frame's size is given back.
constexpr size_t kKeepNumerator = 6;
// The limit is kept as the fraction 6/5 so the test stays in whole numbers. For 1000 bytes,
// storage of 1200 is kept (6000 > 6000 is false) and 1201 is replaced (6005 > 6000).
constexpr size_t kKeepDenominator = 5;

}  // namespace

void AVVideoFrame::CopyFrom(const NS_VelkanliveSdk::VideoFrame& source, size_t from) {
    const int32_t size = source.data != nullptr && source.size > 0 ? source.size : 0;
    const size_t bytes = static_cast<size_t>(size);
    if (storage_ < bytes || storage_ * kKeepDenominator > bytes * kKeepNumerator) {
        pixels_ = bytes > 0 ? std::make_unique_for_overwrite<uint8_t[]>(bytes) : nullptr;
        storage_ = bytes;
    }
    if (bytes > from) std::memcpy(pixels_.get() + from, source.data + from, bytes - from);
    // Copies the source's data pointer and raw size too, so both must be overwritten afterwards;
    // otherwise the record would point at pixels it does not own.
    frame_ = source;
    frame_.size = size;
    frame_.data = size > 0 ? pixels_.get() : nullptr;
}

void CopyVideoFrame(AVVideoFrame& target, const NS_VelkanliveSdk::VideoFrame& source) { target.CopyFrom(source); }
