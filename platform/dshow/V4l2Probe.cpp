// Reading a Video4Linux2 node's formats, frame sizes and frame intervals.
#include "dshow/V4l2Probe.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>

namespace dshow {

namespace {

constexpr REFERENCE_TIME kDefaultInterval = 333333;  // 30 frames a second when the driver names no rate
constexpr uint32_t kMaxEntries = 256;                // a driver that never ends a list is cut there

struct FourccFormat {
    uint32_t fourcc;
    PixelFormat format;
};

constexpr FourccFormat kFormats[] = {
    {V4L2_PIX_FMT_YUYV, PixelFormat::YUY2},   {V4L2_PIX_FMT_UYVY, PixelFormat::UYVY},
    {V4L2_PIX_FMT_NV12, PixelFormat::NV12},   {V4L2_PIX_FMT_YUV420, PixelFormat::I420},
    {V4L2_PIX_FMT_YVU420, PixelFormat::YV12}, {V4L2_PIX_FMT_GREY, PixelFormat::Y800},
    {V4L2_PIX_FMT_MJPEG, PixelFormat::MJPG},  {V4L2_PIX_FMT_JPEG, PixelFormat::MJPG},
};

// A fraction of a second in 100-ns units (0 for a zero denominator).
REFERENCE_TIME Units(const v4l2_fract& fraction) {
    if (fraction.denominator == 0) return 0;
    return static_cast<REFERENCE_TIME>(uint64_t{fraction.numerator} * kUnitsPerSecond / fraction.denominator);
}

struct IntervalRange {
    REFERENCE_TIME min = 0;
    REFERENCE_TIME max = 0;
};

IntervalRange Intervals(V4l2Io& io, int fd, uint32_t fourcc, uint32_t width, uint32_t height) {
    IntervalRange range;
    for (uint32_t index = 0; index < kMaxEntries; ++index) {
        v4l2_frmivalenum entry{};
        entry.index = index;
        entry.pixel_format = fourcc;
        entry.width = width;
        entry.height = height;
        if (io.Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &entry) != 0) break;
        if (entry.type != V4L2_FRMIVAL_TYPE_DISCRETE) {
            range.min = Units(entry.stepwise.min);
            range.max = Units(entry.stepwise.max);
            break;
        }
        const REFERENCE_TIME interval = Units(entry.discrete);
        if (interval <= 0) continue;
        range.min = range.min == 0 ? interval : std::min(range.min, interval);
        range.max = std::max(range.max, interval);
    }
    if (range.min <= 0 || range.max < range.min) range = {kDefaultInterval, kDefaultInterval};
    return range;
}

// One media type: the given size at the fastest rate, with the driver's ranges.
test::VideoTypeSpec TypeOf(PixelFormat format, const IntervalRange& intervals, int width, int height) {
    test::VideoTypeSpec type;
    type.format = format;
    type.width = width;
    type.height = height;
    type.interval = intervals.min;
    type.minInterval = intervals.min;
    type.maxInterval = intervals.max;
    return type;
}

void AddSizes(V4l2Io& io, int fd, uint32_t fourcc, PixelFormat format, std::vector<test::VideoTypeSpec>& types) {
    for (uint32_t index = 0; index < kMaxEntries; ++index) {
        v4l2_frmsizeenum size{};
        size.index = index;
        size.pixel_format = fourcc;
        if (io.Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0) {
            if (index > 0) return;
            // A driver without size lists: its current size, when it is of this format.
            v4l2_format current{};
            current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (io.Ioctl(fd, VIDIOC_G_FMT, &current) != 0 || current.fmt.pix.pixelformat != fourcc) return;
            const uint32_t w = current.fmt.pix.width;
            const uint32_t h = current.fmt.pix.height;
            types.push_back(TypeOf(format, Intervals(io, fd, fourcc, w, h), static_cast<int>(w), static_cast<int>(h)));
            return;
        }
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            const uint32_t w = size.discrete.width;
            const uint32_t h = size.discrete.height;
            if (w == 0 || h == 0) continue;
            types.push_back(TypeOf(format, Intervals(io, fd, fourcc, w, h), static_cast<int>(w), static_cast<int>(h)));
            continue;
        }
        // A range of sizes: one type at the largest, whose record holds the range.
        const v4l2_frmsize_stepwise& steps = size.stepwise;
        if (steps.max_width == 0 || steps.max_height == 0) return;
        test::VideoTypeSpec type = TypeOf(format, Intervals(io, fd, fourcc, steps.max_width, steps.max_height),
                                          static_cast<int>(steps.max_width), static_cast<int>(steps.max_height));
        type.minWidth = static_cast<int>(std::max<uint32_t>(steps.min_width, 1));
        type.minHeight = static_cast<int>(std::max<uint32_t>(steps.min_height, 1));
        type.widthStep = static_cast<int>(std::max<uint32_t>(steps.step_width, 1));
        type.heightStep = static_cast<int>(std::max<uint32_t>(steps.step_height, 1));
        types.push_back(type);
        return;
    }
}

std::string CardName(const v4l2_capability& caps) {
    const auto* card = reinterpret_cast<const char*>(caps.card);
    return std::string(card, strnlen(card, sizeof(caps.card)));
}

bool CapturesVideo(const v4l2_capability& caps) {
    const uint32_t device = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
    const uint32_t other = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_VIDEO_M2M | V4L2_CAP_VIDEO_M2M_MPLANE;
    return (device & V4L2_CAP_VIDEO_CAPTURE) != 0 && (device & V4L2_CAP_STREAMING) != 0 && (device & other) == 0;
}

}  // namespace

std::optional<PixelFormat> PixelFormatOfFourcc(uint32_t fourcc) {
    for (const FourccFormat& entry : kFormats) {
        if (entry.fourcc == fourcc) return entry.format;
    }
    return std::nullopt;
}

uint32_t FourccOf(const V4l2Camera& camera, PixelFormat format) {
    for (uint32_t fourcc : camera.fourccs) {
        if (PixelFormatOfFourcc(fourcc) == format) return fourcc;
    }
    return 0;
}

std::optional<V4l2Camera> ProbeV4l2Node(V4l2Io& io, const std::string& node) {
    V4l2Camera camera;
    camera.node = node;
    camera.id = io.StableName(node);
    if (camera.id.empty()) camera.id = node;
    const int fd = io.Open(node);
    if (fd < 0) {
        // What the driver tells without opening: a node the user may not open is listed by its device's first node
        // only (the others of a device are its metadata nodes).
        if (fd == -ENOENT || fd == -ENODEV || fd == -ENXIO || io.NodeIndex(node) > 0) return std::nullopt;
        camera.name = io.DriverName(node);
        camera.openError = -fd;
        return camera;
    }
    v4l2_capability caps{};
    if (io.Ioctl(fd, VIDIOC_QUERYCAP, &caps) != 0 || !CapturesVideo(caps)) {
        io.Close(fd);
        return std::nullopt;
    }
    camera.name = CardName(caps);
    for (uint32_t index = 0; index < kMaxEntries; ++index) {
        v4l2_fmtdesc format{};
        format.index = index;
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.Ioctl(fd, VIDIOC_ENUM_FMT, &format) != 0) break;
        const std::optional<PixelFormat> known = PixelFormatOfFourcc(format.pixelformat);
        // MJPEG and JPEG are one format here: the first the driver lists is taken.
        if (!known || FourccOf(camera, *known) != 0) continue;
        camera.fourccs.push_back(format.pixelformat);
        AddSizes(io, fd, format.pixelformat, *known, camera.types);
    }
    io.Close(fd);
    return camera;
}

}  // namespace dshow
