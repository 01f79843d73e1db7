// The flips and the plain copy of camera frames, with libyuv.
#include "Service/AV/AVFrameCopyFilters.h"

#include <libyuv.h>

#include <algorithm>
#include <cstddef>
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

namespace {

// One plane turned half a turn in place: each pair of rows, top and bottom, swapped and mirrored; the middle row of an
// odd height mirrored.
void TurnPlaneHalf(uint8_t* plane, int stride, int width, int height, uint8_t* row) {
    for (int y = 0; y < (height + 1) / 2; ++y) {
        uint8_t* top = plane + static_cast<ptrdiff_t>(y) * stride;
        uint8_t* bottom = plane + static_cast<ptrdiff_t>(height - 1 - y) * stride;
        libyuv::MirrorPlane(top, 0, row, 0, width, 1);
        if (bottom != top) libyuv::MirrorPlane(bottom, 0, top, 0, width, 1);
        std::memcpy(bottom, row, static_cast<size_t>(width));
    }
}

}  // namespace

void TurnHalfInPlace(VideoFrame* frame, std::vector<uint8_t>* row) {
    const AVI420Planes planes = I420PlanesOf(frame);
    const int width = frame->width;
    const int height = frame->height;
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    if (row->size() < static_cast<size_t>(width)) row->resize(static_cast<size_t>(width));
    TurnPlaneHalf(planes.y, planes.yStride, width, height, row->data());
    TurnPlaneHalf(planes.u, planes.uvStride, chromaWidth, chromaHeight, row->data());
    TurnPlaneHalf(planes.v, planes.uvStride, chromaWidth, chromaHeight, row->data());
}
