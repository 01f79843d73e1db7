// Owned copies of preview frames and the check of frames from the library.
#include "Service/AV/AVVideoFrame.h"

#include <cstring>

#include "Util/Log.h"
#include "win/Clock.h"

namespace {

constexpr char kTag[] = "AVService";
constexpr char kLogMalformed[] = "%s: frame dropped or left alone, data:%p size:%d width:%d height:%d";
constexpr uint64_t kLogGapMs = 1000;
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

size_t I420Bytes(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

bool IsWholeFrame(const NS_VelkanliveSdk::VideoFrame* frame) {
    if (frame == nullptr || frame->data == nullptr || frame->size <= 0) return false;
    const size_t need = I420Bytes(frame->width, frame->height);
    return need > 0 && static_cast<size_t>(frame->size) >= need;
}

bool MalformedFrameLog::Check(const NS_VelkanliveSdk::VideoFrame* frame) {
    if (IsWholeFrame(frame)) return true;
    const uint64_t now = win::NowMs();
    uint64_t next = nextLogMs_.load();
    if (now >= next && nextLogMs_.compare_exchange_strong(next, now + kLogGapMs)) {
        VKLOG_WARN(kTag, kLogMalformed, where_, frame ? static_cast<const void*>(frame->data) : nullptr,
                   frame ? frame->size : 0, frame ? frame->width : 0, frame ? frame->height : 0);
    }
    return false;
}
