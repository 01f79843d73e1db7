// What a Video4Linux2 node offers as a camera, read without streaming: the card's name and, for each format of its
// capture queue the layer speaks (YUYV, UYVY, NV12, I420, YV12, GREY, MJPEG), one media type per frame size with the
// size and frame-interval ranges the driver gives. Nodes that capture nothing (metadata, output and codec nodes)
// are no cameras.
//
// Threads: any thread; one probe per node at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dshow/PixelFormat.h"
#include "dshow/TestDevices.h"
#include "dshow/V4l2Io.h"

namespace dshow {

struct V4l2Camera {
    std::string node;  // /dev/videoN
    std::string id;    // the stable by-id link, else the node: the device's id on every media road
    std::string name;  // as the driver gives it (UTF-8)
    std::vector<test::VideoTypeSpec> types;
    std::vector<uint32_t> fourccs;  // the driver's codes of the formats taken, one per layer format
    int openError = 0;              // errno of an open the user may not make: the camera is listed but cannot be used
};

// The camera on `node`, or none when the node is no camera (or is gone).
std::optional<V4l2Camera> ProbeV4l2Node(V4l2Io& io, const std::string& node);

// The layer's format of a driver's four-character code.
std::optional<PixelFormat> PixelFormatOfFourcc(uint32_t fourcc);
// The driver's code the camera offers `format` under, or 0.
uint32_t FourccOf(const V4l2Camera& camera, PixelFormat format);

}  // namespace dshow
