// The flips and the plain copy of camera frames, with libyuv.
#include "Service/AV/AVFrameCopyFilters.h"

#include <libyuv.h>

#include <algorithm>
#include <cstring>

#include "Service/AV/AVFrameCheck.h"

using NS_VelkanliveSdk::VideoFrame;

VideoFrame* AVVFilpFilter::Process(VideoFrame* current, VideoFrame* other) {
    const AVI420Planes src = I420PlanesOf(current);
    const AVI420Planes dst = I420PlanesOf(other);
    // A negative height reads the source bottom row first.
    libyuv::I420Copy(src.y, src.yStride, src.u, src.uvStride, src.v, src.uvStride, dst.y, dst.yStride, dst.u,
                     dst.uvStride, dst.v, dst.uvStride, current->width, -current->height);
    return other;
}

VideoFrame* AVHFilpFilter::Process(VideoFrame* current, VideoFrame* other) {
    const AVI420Planes src = I420PlanesOf(current);
    const AVI420Planes dst = I420PlanesOf(other);
    libyuv::I420Mirror(src.y, src.yStride, src.u, src.uvStride, src.v, src.uvStride, dst.y, dst.yStride, dst.u,
                       dst.uvStride, dst.v, dst.uvStride, current->width, current->height);
    return other;
}

VideoFrame* AVCopyFilter::Process(VideoFrame* current, VideoFrame* other) {
    const int32_t bytes = std::min(current->size, other->size);
    if (bytes > 0) std::memcpy(other->data, current->data, static_cast<size_t>(bytes));
    return current;
}
