// Owned copies of preview frames.
#include "Service/AV/AVVideoFrame.h"

#include <cstring>

void AVVideoFrame::CopyFrom(const NS_VelkanliveSdk::VideoFrame& source) {
    const int32_t size = source.data != nullptr && source.size > 0 ? source.size : 0;
    if (pixels_.size() < static_cast<size_t>(size)) pixels_.resize(static_cast<size_t>(size));
    if (size > 0) std::memcpy(pixels_.data(), source.data, static_cast<size_t>(size));
    frame_ = source;
    frame_.size = size;
    frame_.data = size > 0 ? pixels_.data() : nullptr;
}

void CopyVideoFrame(AVVideoFrame& target, const NS_VelkanliveSdk::VideoFrame& source) { target.CopyFrom(source); }
