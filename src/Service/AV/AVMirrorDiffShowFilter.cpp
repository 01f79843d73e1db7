// The before/after comparison line and its cropped copy, with libyuv.
#include "Service/AV/AVMirrorDiffShowFilter.h"

#include <libyuv.h>

#include <algorithm>
#include <cstdint>

#include "Service/AV/AVFrameCheck.h"

using NS_VelkanliveSdk::VideoFrame;

namespace {
constexpr int kLineY = 255;
constexpr int kLineU = 128;
constexpr int kLineV = 128;
}  // namespace

void AVMirrorDiffShowFilter::SetPercent(int percent) { percent_ = std::clamp(percent, 0, 100); }

VideoFrame* AVMirrorDiffShowFilter::Process(VideoFrame* current, VideoFrame* other) {
    const int width = current->width;
    const int height = current->height;
    // At 100 percent the column would be the width itself, one past the picture: the last column takes the line.
    const int column =
        static_cast<int>(std::min<int64_t>(static_cast<int64_t>(width) * percent_ / 100, int64_t{width} - 1));
    const AVI420Planes before = I420PlanesOf(other);
    const AVI420Planes after = I420PlanesOf(current);
    libyuv::I420Rect(before.y, before.yStride, before.u, before.uvStride, before.v, before.uvStride, column, 0, 1,
                     height, kLineY, kLineU, kLineV);
    libyuv::I420Copy(before.y, before.yStride, before.u, before.uvStride, before.v, before.uvStride, after.y,
                     after.yStride, after.u, after.uvStride, after.v, after.uvStride, column + 1, height);
    return current;
}
