// A capture run of a Video4Linux2 camera over mapped driver buffers.
#include "dshow/V4l2Stream.h"

#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>

namespace dshow {

namespace {

// Streams from a capture node through buffers shared with the driver. Start opens the node, sets
// the format, maps and queues the buffers and switches streaming on; the destructor undoes
// whatever part of that was reached. After that the streaming thread loops over Wait, Current and
// Requeue, holding one filled buffer at a time while the others stay with the driver. An eventfd
// polled beside the node lets another thread break the wait. Calls through V4l2Io report failure
// as a negative errno, which V4l2Result takes with its sign turned.
constexpr uint32_t kBufferCount = 4;
// A driver may grant fewer buffers than asked; with two, it can fill one while the other is being
// read.
constexpr uint32_t kLeastBuffers = 2;

// Seconds and microseconds become 100-ns units: 2 s and 500000 us give 25000000.
REFERENCE_TIME TimeOf(const timeval& time) {
    return static_cast<REFERENCE_TIME>(time.tv_sec) * kUnitsPerSecond + static_cast<REFERENCE_TIME>(time.tv_usec) * 10;
}

}  // namespace

HRESULT V4l2Result(int error) {
    switch (error) {
        case 0:
            return S_OK;
        case EBUSY:
            return kDeviceInUse;
        case EACCES:
        case EPERM:
            return win::E_ACCESSDENIED;
        case ENODEV:
        case ENOENT:
        case ENXIO:
            return VFW_E_NOT_FOUND;
        case EINVAL:
            return VFW_E_INVALIDMEDIATYPE;
        case ENOMEM:
            return E_OUTOFMEMORY;
        default:
            return E_FAIL;
    }
}

V4l2Stream::V4l2Stream(std::shared_ptr<V4l2Io> io, int fd, int wakeFd) : io_(std::move(io)), fd_(fd), wakeFd_(wakeFd) {}

HRESULT V4l2Stream::Start(std::shared_ptr<V4l2Io> io, const std::string& node, const Format& format,
                          std::unique_ptr<V4l2Stream>* out) {
    const int fd = io->Open(node);
    if (fd < 0) return V4l2Result(-fd);
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        io->Close(fd);
        return E_OUTOFMEMORY;
    }
    // From here the object owns both descriptors, so each early return below cleans up through its
    // destructor.
    std::unique_ptr<V4l2Stream> stream(new V4l2Stream(std::move(io), fd, wakeFd));
    HRESULT hr = stream->Configure(format);
    if (SUCCEEDED(hr)) hr = stream->MapBuffers();
    if (FAILED(hr)) return hr;
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const int result = stream->io_->Ioctl(fd, VIDIOC_STREAMON, &type); result != 0) return V4l2Result(-result);
    // Set only once streaming is on, so that the destructor of a failed start skips
    // VIDIOC_STREAMOFF.
    stream->streaming_ = true;
    *out = std::move(stream);
    return S_OK;
}

// Must run before MapBuffers: the format decides the buffer size, and drivers refuse to change it
// while buffers are allocated.
HRESULT V4l2Stream::Configure(const Format& format) {
    v4l2_format asked{};
    asked.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    asked.fmt.pix.width = static_cast<uint32_t>(format.width);
    asked.fmt.pix.height = static_cast<uint32_t>(format.height);
    asked.fmt.pix.pixelformat = format.fourcc;
    asked.fmt.pix.field = V4L2_FIELD_ANY;
    if (const int result = io_->Ioctl(fd_, VIDIOC_S_FMT, &asked); result != 0) return V4l2Result(-result);
    // A driver adjusts what it cannot do instead of failing: a frame of another format or size is a refusal.
    const v4l2_pix_format& taken = asked.fmt.pix;
    if (taken.pixelformat != format.fourcc || taken.width != static_cast<uint32_t>(format.width) ||
        taken.height != static_cast<uint32_t>(format.height)) {
        return VFW_E_INVALIDMEDIATYPE;
    }
    // The driver may pad its lines, so this can exceed the width in bytes; readers of raw frames
    // must step by it.
    bytesPerLine_ = taken.bytesperline;
    if (format.interval > 0) {
        // A driver without rate control keeps its own rate: not an error.
        v4l2_streamparm rate{};
        rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        const auto interval = static_cast<uint64_t>(format.interval);
        // The interval becomes a fraction of a second in lowest terms: 400000 units share the
        // divisor 400000 with 10000000, which gives 1/25.
        const uint64_t divisor = std::gcd(interval, static_cast<uint64_t>(kUnitsPerSecond));
        rate.parm.capture.timeperframe.numerator = static_cast<uint32_t>(interval / divisor);
        rate.parm.capture.timeperframe.denominator = static_cast<uint32_t>(kUnitsPerSecond / divisor);
        io_->Ioctl(fd_, VIDIOC_S_PARM, &rate);
    }
    return S_OK;
}

HRESULT V4l2Stream::MapBuffers() {
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (const int result = io_->Ioctl(fd_, VIDIOC_REQBUFS, &request); result != 0) return V4l2Result(-result);
    if (request.count < kLeastBuffers) return E_OUTOFMEMORY;
    // Entries start with a null address, which tells the destructor which buffers were never
    // mapped if a later step fails.
    buffers_.resize(request.count);
    for (uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer{};
        buffer.index = index;
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (const int result = io_->Ioctl(fd_, VIDIOC_QUERYBUF, &buffer); result != 0) return V4l2Result(-result);
        // The offset is the driver's token for this buffer, as VIDIOC_QUERYBUF returned it, and is
        // passed on unchanged.
        void* address = io_->Map(fd_, buffer.length, static_cast<off_t>(buffer.m.offset));
        if (address == nullptr) return E_OUTOFMEMORY;
        // Recorded before queueing, so the mapping is undone even when VIDIOC_QBUF fails.
        buffers_[index] = {address, buffer.length};
        if (const int result = io_->Ioctl(fd_, VIDIOC_QBUF, &buffer); result != 0) return V4l2Result(-result);
    }
    return S_OK;
}

// The order matters: streaming stops before the memory goes away, and the buffers are unmapped
// before the driver is asked to free them.
V4l2Stream::~V4l2Stream() {
    if (streaming_) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        io_->Ioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    for (const Buffer& buffer : buffers_) {
        if (buffer.address != nullptr) io_->Unmap(buffer.address, buffer.length);
    }
    if (!buffers_.empty()) {
        // A request with a count of 0 frees the driver's buffers.
        v4l2_requestbuffers release{};
        release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        release.memory = V4L2_MEMORY_MMAP;
        io_->Ioctl(fd_, VIDIOC_REQBUFS, &release);
    }
    io_->Close(fd_);
    close(wakeFd_);
}

// The caller must Requeue a found frame before waiting again, as the next one replaces current_
// and the earlier buffer would not return to the driver.
V4l2Stream::Next V4l2Stream::Wait(int* error) {
    *error = 0;
    for (;;) {
        const int events = io_->Poll(fd_, wakeFd_);
        if (events < 0) {
            *error = -events;
            return Next::kLost;
        }
        if (events == 0) {
            uint64_t count = 0;
            // Reading resets the counter to 0, so several wakes before this point end in a single
            // kWoken.
            [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof(count));
            return Next::kWoken;
        }
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        const int result = io_->Ioctl(fd_, VIDIOC_DQBUF, &buffer);
        // No buffer was ready after all and the poll showed no error, so wait again.
        if (result == -EAGAIN && (events & POLLERR) == 0) continue;
        if (result == -EIO) continue;  // a frame the driver lost; its buffer comes back flagged or not at all
        if (result != 0 || buffer.index >= buffers_.size()) {
            // Buffers stay queued all the time, so an error the poll reports is the device's.
            *error = result == -EAGAIN ? ENODEV : -result;
            return Next::kLost;
        }
        // The driver marks the data as damaged: the buffer goes straight back and the caller never
        // sees it.
        if ((buffer.flags & V4L2_BUF_FLAG_ERROR) != 0) {
            io_->Ioctl(fd_, VIDIOC_QBUF, &buffer);
            continue;
        }
        current_ = static_cast<int>(buffer.index);
        const Buffer& mapped = buffers_[buffer.index];
        frame_.data = static_cast<const uint8_t*>(mapped.address);
        // Limited to the mapping, so a reader trusting the size stays inside it.
        frame_.bytes = std::min<size_t>(buffer.bytesused, mapped.length);
        frame_.time = TimeOf(buffer.timestamp);
        return Next::kFrame;
    }
}

V4l2Stream::Frame V4l2Stream::Current() const { return frame_; }

void V4l2Stream::Requeue() {
    // Nothing is held before the first frame or after an earlier Requeue, so a second call does
    // not queue the buffer twice.
    if (current_ < 0) return;
    v4l2_buffer buffer{};
    buffer.index = static_cast<uint32_t>(current_);
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    io_->Ioctl(fd_, VIDIOC_QBUF, &buffer);
    current_ = -1;
    frame_ = Frame{};
}

void V4l2Stream::Wake() {
    // The eventfd keeps its count until read, so a wake that comes before Wait is not lost.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof(one));
}

}  // namespace dshow
