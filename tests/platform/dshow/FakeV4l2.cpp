// The scripted Video4Linux2 driver.
#include "FakeV4l2.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dshow::testing {

namespace {

// Plays a Video4Linux2 driver in memory, so that capture code runs without a camera. Open turns a
// scripted node into a stream under a made-up descriptor, and Ioctl answers from the node's script
// and the stream's state. Deliver only counts frames as pending; FillReady writes them into queued
// buffers and lists these as done, and VIDIOC_DQBUF hands them out. The format must be set before
// buffers are requested, since they take their size from it. One mutex guards all of this; NodeOf,
// FillReady and Answer expect it to be held.
constexpr size_t kPage = 4096;
// Covers the whole buffer before a frame is written, so that line padding and the space behind
// encoded data stand out from the picture bytes (except in a frame whose own value is 238).
constexpr uint8_t kPad = 0xEE;

bool Encoded(uint32_t fourcc) { return fourcc == V4L2_PIX_FMT_MJPEG || fourcc == V4L2_PIX_FMT_JPEG; }

// YUYV and UYVY take 2 bytes a pixel. For NV12 one byte a pixel fits both planes, as a chroma row
// holds half as many pairs of bytes.
uint32_t RowBytesOf(uint32_t fourcc, uint32_t width) {
    return fourcc == V4L2_PIX_FMT_YUYV || fourcc == V4L2_PIX_FMT_UYVY ? width * 2 : width;
}

// Lines of the frame, with their stride: the first plane's, then (NV12) the chroma plane's.
uint32_t LinesOf(uint32_t fourcc, uint32_t height) {
    // NV12 at 240 lines gives 240 + 120 = 360; the + 1 rounds an odd height up, so 5 gives 5 + 3 =
    // 8.
    return fourcc == V4L2_PIX_FMT_NV12 ? height + (height + 1) / 2 : height;
}

}  // namespace

void FakeV4l2::AddNode(const FakeNode& node) {
    std::lock_guard lock(mutex_);
    nodes_.push_back(node);
}

// Streams already open on the node stay: their next Poll answers POLLERR and their requests
// -ENODEV, like a device pulled out.
void FakeV4l2::RemoveNode(const std::string& path) {
    std::lock_guard lock(mutex_);
    nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(), [&](const FakeNode& n) { return n.path == path; }),
                 nodes_.end());
}

// Streams that are not streaming at this moment get nothing. The byte count replaces the previous
// one, so it also applies to frames still pending from an earlier call.
void FakeV4l2::Deliver(int count, uint32_t encodedBytes) {
    std::lock_guard lock(mutex_);
    for (auto& [fd, stream] : streams_) {
        if (!stream.streaming) continue;
        stream.pending += count;
        stream.encodedBytes = encodedBytes;
    }
}

void FakeV4l2::Release() {
    {
        std::lock_guard lock(mutex_);
        // Nothing here clears the flag, so later probes of a hanging node pass without waiting.
        released_flag_ = true;
    }
    released_.notify_all();
}

// Counts attempts on existing nodes, including those that answered with the node's open error.
int FakeV4l2::Opens(const std::string& path) {
    std::lock_guard lock(mutex_);
    return opens_[path];
}

int FakeV4l2::OpenDescriptors() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(streams_.size());
}

std::string FakeV4l2::LastFormat() {
    std::lock_guard lock(mutex_);
    return lastFormat_;
}

// The pointer leads into the node list, so it holds only under the lock and until a node is added
// or removed.
FakeNode* FakeV4l2::NodeOf(const std::string& path) {
    for (FakeNode& node : nodes_) {
        if (node.path == path) return &node;
    }
    return nullptr;
}

std::vector<std::string> FakeV4l2::Nodes() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const FakeNode& node : nodes_) paths.push_back(node.path);
    return paths;
}

// The open error is part of the text, so a node put back with another error has a new identity:
// "fake:/dev/video0:13" becomes "fake:/dev/video0:0".
std::string FakeV4l2::Identity(const std::string& node) {
    std::lock_guard lock(mutex_);
    const FakeNode* found = NodeOf(node);
    return found != nullptr ? "fake:" + node + ":" + std::to_string(found->openError) : std::string();
}

std::string FakeV4l2::StableName(const std::string& node) {
    std::lock_guard lock(mutex_);
    const FakeNode* found = NodeOf(node);
    return found != nullptr ? found->stableName : std::string();
}

std::string FakeV4l2::DriverName(const std::string& node) {
    std::lock_guard lock(mutex_);
    const FakeNode* found = NodeOf(node);
    return found != nullptr ? found->sysfsName : std::string();
}

int FakeV4l2::NodeIndex(const std::string& node) {
    std::lock_guard lock(mutex_);
    const FakeNode* found = NodeOf(node);
    return found != nullptr ? found->index : -1;
}

int FakeV4l2::Open(const std::string& node) {
    std::lock_guard lock(mutex_);
    const FakeNode* found = NodeOf(node);
    if (found == nullptr) return -ENOENT;
    ++opens_[node];
    if (found->openError != 0) return -found->openError;
    // Numbers only go up and are not reused, so a late call on a closed descriptor gets -EBADF and
    // not another stream.
    const int fd = nextFd_++;
    streams_[fd].path = node;
    return fd;
}

void FakeV4l2::Close(int fd) {
    std::lock_guard lock(mutex_);
    streams_.erase(fd);
}

void* FakeV4l2::Map(int fd, size_t length, off_t offset) {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(fd);
    // The offset is just a label for the buffer, as VIDIOC_QUERYBUF gave it out: 8192 / 4096 is
    // buffer 2, however large the buffers are.
    const size_t index = static_cast<size_t>(offset) / kPage;
    if (it == streams_.end() || index >= it->second.buffers.size() || it->second.buffers[index].size() < length) {
        return nullptr;
    }
    return it->second.buffers[index].data();
}

// Nothing to undo: the memory belongs to the stream and goes with Close or the next
// VIDIOC_REQBUFS.
void FakeV4l2::Unmap(void*, size_t) {}

// Moves frames from pending to done while a queued buffer is free. With 3 pending and 2 queued,
// two are filled and the third waits until a buffer is queued again; none is dropped.
void FakeV4l2::FillReady(Stream& stream) {
    while (stream.pending > 0 && stream.streaming) {
        // Takes the queued buffer with the lowest index, whatever the order of queueing; the done
        // list keeps the order of filling.
        auto queued = std::find(stream.queued.begin(), stream.queued.end(), true);
        if (queued == stream.queued.end()) return;
        const auto index = static_cast<uint32_t>(queued - stream.queued.begin());
        *queued = false;
        std::vector<uint8_t>& buffer = stream.buffers[index];
        const v4l2_pix_format& format = stream.format;
        // Tells frames apart by content: the first is filled with 1, the second with 2, and the
        // value wraps to 0 after 255.
        const auto value = static_cast<uint8_t>(stream.frameNumber + 1);
        std::fill(buffer.begin(), buffer.end(), kPad);
        if (Encoded(format.pixelformat)) {
            // The count given to Deliver must not exceed the buffer's size, which is sizeimage.
            std::fill_n(buffer.begin(), stream.encodedBytes, value);
            stream.bytesUsed[index] = stream.encodedBytes;
        } else {
            const uint32_t row = RowBytesOf(format.pixelformat, format.width);
            for (uint32_t line = 0; line < LinesOf(format.pixelformat, format.height); ++line) {
                // Writes only the picture part of each line, so a reader that ignores bytesperline
                // picks up padding bytes.
                std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(line * format.bytesperline), row, value);
            }
            stream.bytesUsed[index] = format.sizeimage;
        }
        stream.stamps[index] = int64_t{stream.frameNumber} * 40000;  // 25 frames a second, in microseconds
        ++stream.frameNumber;
        stream.done.push_back(index);
        --stream.pending;
    }
}

// Answers POLLIN for a finished frame, 0 when the wake descriptor is readable, POLLERR when the
// node is gone and -EBADF for an unknown descriptor.
int FakeV4l2::Poll(int fd, int wakeFd) {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            auto it = streams_.find(fd);
            if (it == streams_.end()) return -EBADF;
            if (NodeOf(it->second.path) == nullptr) return POLLERR;
            FillReady(it->second);
            if (!it->second.done.empty()) return POLLIN;
        }
        // Waits without the lock, so that Deliver, RemoveNode and Close can get in. They do not
        // signal this loop; the 5 ms limit is what makes it look again.
        pollfd wake{wakeFd, POLLIN, 0};
        if (poll(&wake, 1, 5) > 0) return 0;
    }
}

int FakeV4l2::Ioctl(int fd, unsigned long request, void* argument) {
    std::unique_lock lock(mutex_);
    auto it = streams_.find(fd);
    if (it == streams_.end()) return -EBADF;
    return Answer(it->second, request, argument, lock);
}

int FakeV4l2::Answer(Stream& stream, unsigned long request, void* argument, std::unique_lock<std::mutex>& lock) {
    FakeNode* node = NodeOf(stream.path);
    if (node == nullptr) return -ENODEV;
    switch (request) {
        case VIDIOC_QUERYCAP: {
            if (node->hangProbe) {
                // The wait gives up the lock, so nodes may be added or removed meanwhile; that is
                // why the node is looked up again afterwards.
                released_.wait(lock, [this] { return released_flag_; });
                node = NodeOf(stream.path);
                if (node == nullptr) return -ENODEV;
            }
            auto* caps = static_cast<v4l2_capability*>(argument);
            std::memset(caps, 0, sizeof(*caps));
            std::strncpy(reinterpret_cast<char*>(caps->card), node->card.c_str(), sizeof(caps->card) - 1);
            // The added flag tells the caller that device_caps is filled in.
            caps->capabilities = node->caps | V4L2_CAP_DEVICE_CAPS;
            caps->device_caps = node->caps;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto* format = static_cast<v4l2_fmtdesc*>(argument);
            // An index past the last entry ends the caller's enumeration.
            if (format->index >= node->formats.size()) return -EINVAL;
            format->pixelformat = node->formats[format->index].fourcc;
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* size = static_cast<v4l2_frmsizeenum*>(argument);
            for (const FakeFormat& format : node->formats) {
                if (format.fourcc != size->pixel_format) continue;
                // A stepwise format needs two sizes, the smallest and then the largest, and is a
                // single entry with steps of 16.
                if (format.stepwise) {
                    if (size->index > 0) return -EINVAL;
                    size->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                    size->stepwise = {format.sizes[0].first,  format.sizes[1].first,  16,
                                      format.sizes[0].second, format.sizes[1].second, 16};
                    return 0;
                }
                if (size->index >= format.sizes.size()) return -EINVAL;
                size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                size->discrete = {format.sizes[size->index].first, format.sizes[size->index].second};
                return 0;
            }
            return -EINVAL;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto* interval = static_cast<v4l2_frmivalenum*>(argument);
            for (const FakeFormat& format : node->formats) {
                // The frame size asked about plays no part: a format has the same rates at each
                // size. A rate of 30 is answered as an interval of 1/30 second.
                if (format.fourcc != interval->pixel_format || interval->index >= format.fps.size()) continue;
                interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                interval->discrete = {1, format.fps[interval->index]};
                return 0;
            }
            return -EINVAL;
        }
        case VIDIOC_S_FMT: {
            auto* format = static_cast<v4l2_format*>(argument);
            v4l2_pix_format& pix = format->fmt.pix;
            // Noted before the error and the size change below, so LastFormat tells what was asked
            // for, such as "YUYV 640x480", even if it was refused.
            lastFormat_ = std::string(reinterpret_cast<const char*>(&pix.pixelformat), 4) + " " +
                          std::to_string(pix.width) + "x" + std::to_string(pix.height);
            if (node->setFormatError != 0) return -node->setFormatError;
            // Acts as a driver that picks another size: 640 becomes 320 in the caller's own
            // structure, and the line and image sizes follow from the new width.
            if (node->adjustSize) pix.width /= 2;
            pix.bytesperline = RowBytesOf(pix.pixelformat, pix.width) + node->linePadding;
            // YUYV at 320x240 with 16 bytes of padding has lines of 656 bytes and an image of 656
            // x 240 = 157440.
            pix.sizeimage = Encoded(pix.pixelformat) ? pix.width * pix.height * 2
                                                     : pix.bytesperline * LinesOf(pix.pixelformat, pix.height);
            stream.format = pix;
            return 0;
        }
        // Accepted without effect: the time stamps keep their fixed spacing whatever rate is set.
        case VIDIOC_S_PARM:
            return 0;
        case VIDIOC_REQBUFS: {
            auto* request = static_cast<v4l2_requestbuffers*>(argument);
            // Grants at most 4 buffers and writes the number back, so a request for 8 comes back
            // as 4. Earlier buffers are replaced, which ends pointers got from Map.
            const size_t count = std::min<uint32_t>(request->count, 4);
            stream.buffers.assign(count, std::vector<uint8_t>(stream.format.sizeimage));
            stream.queued.assign(count, false);
            stream.bytesUsed.assign(count, 0);
            stream.stamps.assign(count, 0);
            stream.done.clear();
            request->count = static_cast<uint32_t>(count);
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            if (buffer->index >= stream.buffers.size()) return -EINVAL;
            buffer->length = static_cast<uint32_t>(stream.buffers[buffer->index].size());
            buffer->m.offset = buffer->index * kPage;
            return 0;
        }
        case VIDIOC_QBUF: {
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            if (buffer->index >= stream.buffers.size()) return -EINVAL;
            // Only marks the buffer as free to fill; a pending frame goes into it at the next Poll
            // or VIDIOC_DQBUF.
            stream.queued[buffer->index] = true;
            return 0;
        }
        case VIDIOC_DQBUF: {
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            // Lets a caller take a frame without a Poll before; with none ready it gets -EAGAIN at
            // once and does not block.
            FillReady(stream);
            if (stream.done.empty()) return -EAGAIN;
            const uint32_t index = stream.done.front();
            stream.done.erase(stream.done.begin());
            buffer->index = index;
            buffer->bytesused = stream.bytesUsed[index];
            buffer->flags = 0;
            // The clock starts at 100 seconds: frame 30 has the stamp 1200000, which becomes 101 s
            // and 200000 µs.
            buffer->timestamp.tv_sec = 100 + stream.stamps[index] / 1'000'000;
            buffer->timestamp.tv_usec = stream.stamps[index] % 1'000'000;
            return 0;
        }
        case VIDIOC_STREAMON:
            stream.streaming = true;
            return 0;
        case VIDIOC_STREAMOFF:
            // Finished frames are lost and each buffer must be queued again, but pending frames
            // and the frame number carry over to the next start.
            stream.streaming = false;
            stream.done.clear();
            std::fill(stream.queued.begin(), stream.queued.end(), false);
            return 0;
        default:
            return -ENOTTY;
    }
}

}  // namespace dshow::testing
