// Frames of a machine camera.
#include "dshow/V4l2Producer.h"

#include <algorithm>
#include <cstring>

#include "win/MachineDevices.h"

namespace dshow {

namespace {

// Runs one capture stream at a time for a pin. Prepare turns the connected media type into a
// driver format and starts the stream, Begin sizes the frame buffer, and then Await and Produce
// alternate on the streaming thread: Await copies a driver buffer into frame_ and gives the buffer
// back, Produce hands out a view of frame_. End and Interrupt share stream_ with them under the
// mutex. Raw frames lose the driver's line padding on the way, while encoded ones are copied as
// they are.
constexpr char kLost[] = "camera '%s' (%s) is gone: %s";
constexpr char kRefused[] = "camera '%s' (%s) cannot stream %dx%d: 0x%08x";

// Fits only patterns with three %s, such as kLost; kRefused takes numbers and is printed where it
// is used. Text beyond 511 characters is cut off.
std::string Format(const char* pattern, const std::string& name, const std::string& node, const std::string& what) {
    char line[512];
    std::snprintf(line, sizeof(line), pattern, name.c_str(), node.c_str(), what.c_str());
    return line;
}

// One plane as the layer lays it out and as the driver does.
struct Plane {
    size_t rowBytes;
    size_t rows;
    size_t sourceStride;
};

// Odd sizes round the chroma up: NV12 at 5x3 gives a luma plane of 5 bytes by 3 rows and a chroma
// plane of 6 bytes by 2 rows.
std::vector<Plane> PlanesOf(PixelFormat format, int width, int height, size_t stride) {
    const auto w = static_cast<size_t>(width);
    const auto h = static_cast<size_t>(height);
    const size_t chromaW = (w + 1) / 2;
    const size_t chromaH = (h + 1) / 2;
    switch (format) {
        case PixelFormat::NV12:
            return {{w, h, stride}, {2 * chromaW, chromaH, stride}};
        case PixelFormat::I420:
        case PixelFormat::YV12:
            return {{w, h, stride}, {chromaW, chromaH, stride / 2}, {chromaW, chromaH, stride / 2}};
        default:
            return {{static_cast<size_t>(RowBytes(format, width)), h, stride}};
    }
}

// Copies a driver's frame into the layer's layout; false when the frame is short.
bool Repack(const V4l2Stream::Frame& frame, const std::vector<Plane>& planes, std::vector<uint8_t>& out) {
    size_t needed = 0;
    for (const Plane& plane : planes) {
        if (plane.sourceStride < plane.rowBytes) return false;
        needed += plane.sourceStride * plane.rows;
    }
    // The last line of the last plane need not carry the driver's padding.
    const Plane& last = planes.back();
    if (frame.bytes < needed - (last.sourceStride - last.rowBytes)) return false;
    uint8_t* to = out.data();
    const uint8_t* from = frame.data;
    for (const Plane& plane : planes) {
        for (size_t row = 0; row < plane.rows; ++row) {
            std::memcpy(to, from + row * plane.sourceStride, plane.rowBytes);
            to += plane.rowBytes;
        }
        from += plane.sourceStride * plane.rows;
    }
    return true;
}

}  // namespace

V4l2Producer::V4l2Producer(std::shared_ptr<V4l2Io> io, V4l2Camera camera)
    : io_(std::move(io)), camera_(std::move(camera)) {}

V4l2Producer::~V4l2Producer() { End(); }

HRESULT V4l2Producer::Prepare(const AM_MEDIA_TYPE& type) {
    // The old run must let go of the node before the same camera is opened and configured again.
    End();
    const BITMAPINFOHEADER* header = BitmapHeaderOfType(type);
    const std::optional<PixelFormat> format = PixelFormatOfSubtype(type.subtype);
    if (header == nullptr || !format || FourccOf(camera_, *format) == 0) return VFW_E_INVALIDMEDIATYPE;
    V4l2Stream::Format asked;
    asked.fourcc = FourccOf(camera_, *format);
    asked.width = header->biWidth;
    // A negative height only marks the row order in the type; the driver is asked for the plain
    // size.
    asked.height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    asked.interval = FrameIntervalOfType(type);
    std::unique_ptr<V4l2Stream> stream;
    const HRESULT hr = V4l2Stream::Start(io_, camera_.node, asked, &stream);
    if (FAILED(hr)) {
        char line[512];
        std::snprintf(line, sizeof(line), kRefused, camera_.name.c_str(), camera_.node.c_str(), asked.width,
                      asked.height, static_cast<unsigned>(hr));
        win::DeviceLog(win::DeviceLogLevel::kWarning, line);
        return hr;
    }
    format_ = *format;
    width_ = asked.width;
    height_ = asked.height;
    // Without an interval in the type, the camera's first listed one is used, and failing that
    // 333333 units of 100 ns, about 30 frames a second.
    interval_ = asked.interval > 0 ? asked.interval : camera_.types.empty() ? 333333 : camera_.types.front().interval;
    firstTime_.reset();
    std::lock_guard lock(mutex_);
    stream_ = std::move(stream);
    return S_OK;
}

void V4l2Producer::End() {
    // Declared outside the locked block so that the stream is torn down after the mutex is
    // released, and Interrupt does not wait for that.
    std::unique_ptr<V4l2Stream> stream;
    {
        std::lock_guard lock(mutex_);
        stream = std::move(stream_);
    }
}

REFERENCE_TIME V4l2Producer::Begin(const AM_MEDIA_TYPE&, long) {
    std::lock_guard lock(mutex_);
    if (!stream_) return 0;
    frame_.resize(FrameBytes(format_, width_, height_));
    return interval_;
}

StreamProducer::Arrival V4l2Producer::Await(REFERENCE_TIME* time) {
    *time = 0;
    for (;;) {
        int error = 0;
        const V4l2Stream::Next next = stream_->Wait(&error);
        if (next == V4l2Stream::Next::kWoken) return Arrival::kWoken;
        if (next == V4l2Stream::Next::kLost) {
            win::DeviceLog(win::DeviceLogLevel::kWarning,
                           Format(kLost, camera_.name, camera_.node, std::strerror(error)));
            return Arrival::kLost;
        }
        const V4l2Stream::Frame frame = stream_->Current();
        const bool encoded = InfoOf(format_).encoded;
        const bool whole = encoded ? frame.bytes > 0 && frame.bytes <= frame_.size()
                                   : Repack(frame, PlanesOf(format_, width_, height_, stream_->BytesPerLine()), frame_);
        if (!whole) {
            stream_->Requeue();  // a short or oversized frame is dropped
            continue;
        }
        if (encoded) std::memcpy(frame_.data(), frame.data, frame.bytes);
        frameBytes_ = encoded ? frame.bytes : frame_.size();
        // The first frame handed on sets time zero, so dropped frames before it do not count. With
        // a first time of 50000000, a frame at 50333333 is stamped 333333; a clock that steps back
        // gives 0.
        if (!firstTime_) firstTime_ = frame.time;
        *time = std::max<REFERENCE_TIME>(frame.time - *firstTime_, 0);
        // Only now may the driver refill the buffer, since the picture has been copied to frame_.
        stream_->Requeue();
        return Arrival::kUnit;
    }
}

void V4l2Producer::Produce(int64_t, std::vector<std::span<const uint8_t>>& parts, bool& keyFrame) {
    // The span points into frame_, so it holds only until the next Await overwrites it.
    parts.assign(1, std::span<const uint8_t>(frame_.data(), frameBytes_));
    keyFrame = true;
}

void V4l2Producer::Interrupt() {
    // Holding the lock keeps End from destroying the stream during Wake.
    std::lock_guard lock(mutex_);
    if (stream_) stream_->Wake();
}

}  // namespace dshow
