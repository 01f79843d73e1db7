// Owned copies of preview frames.
#include "Service/AV/AVVideoFrame.h"

#include <cstring>

namespace {

// Storage above this many times a frame's size is given back.
constexpr size_t kKeepNumerator = 6;
constexpr size_t kKeepDenominator = 5;

}  // namespace

void AVVideoFrame::CopyFrom(const NS_VelkanliveSdk::VideoFrame& source) {
    const int32_t size = source.data != nullptr && source.size > 0 ? source.size : 0;
    const size_t bytes = static_cast<size_t>(size);
    if (pixels_.size() < bytes || pixels_.size() * kKeepDenominator > bytes * kKeepNumerator) {
        std::vector<uint8_t> exact(bytes);
        pixels_.swap(exact);
    }
    if (size > 0) std::memcpy(pixels_.data(), source.data, bytes);
    frame_ = source;
    frame_.size = size;
    frame_.data = size > 0 ? pixels_.data() : nullptr;
}

void CopyVideoFrame(AVVideoFrame& target, const NS_VelkanliveSdk::VideoFrame& source) { target.CopyFrom(source); }
