// Owned copies of preview frames and the check of frames from the library.
#include "Service/AV/AVVideoFrame.h"

#include <cstring>

#include "Util/Log.h"

namespace {

constexpr char kTag[] = "AVService";
constexpr char kLogMalformed[] = "%s: frame dropped or left alone, data:%p size:%d width:%d height:%d";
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

bool AcceptFrame(const NS_VelkanliveSdk::VideoFrame* frame, AVFrameLogPacer& pacer, const char* where) {
    if (IsWholeI420Frame(frame)) return true;
    if (pacer.Due())
        VKLOG_WARN(kTag, kLogMalformed, where, frame ? static_cast<const void*>(frame->data) : nullptr,
                   frame ? frame->size : 0, frame ? frame->width : 0, frame ? frame->height : 0);
    return false;
}
