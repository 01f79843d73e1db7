// A scripted Video4Linux2 driver behind the camera layer's seam: nodes with a card name, capabilities and formats;
// frames the test makes ready one by one; a node that vanishes mid-stream, refuses a format, is busy, may not be
// opened, or does not answer its probe until the test lets it.
#pragma once

#include <linux/videodev2.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dshow/V4l2Io.h"

namespace dshow::testing {

struct FakeFormat {
    uint32_t fourcc = V4L2_PIX_FMT_YUYV;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;  // discrete sizes
    std::vector<uint32_t> fps = {30};                  // discrete rates of every size
    bool stepwise = false;                             // sizes[0] .. sizes[1] in steps of 16
};

struct FakeNode {
    std::string path;
    std::string stableName;  // by-id link
    std::string card;
    std::string sysfsName;
    int index = 0;
    uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<FakeFormat> formats;
    int openError = 0;         // errno of every open
    int setFormatError = 0;    // errno of VIDIOC_S_FMT
    bool adjustSize = false;   // VIDIOC_S_FMT answers another size
    uint32_t linePadding = 0;  // bytes the driver adds to each line of the first plane
    bool hangProbe = false;    // VIDIOC_QUERYCAP waits until Release
};

class FakeV4l2 : public V4l2Io {
public:
    void AddNode(const FakeNode& node);
    // The node goes away: it is no longer listed, and a stream on it fails as an unplugged device's does.
    void RemoveNode(const std::string& path);
    // Makes `count` frames ready on the streaming node; an encoded frame holds `encodedBytes` bytes.
    void Deliver(int count, uint32_t encodedBytes = 1000);
    // Lets hung probes answer.
    void Release();
    int Opens(const std::string& path);
    int OpenDescriptors();
    // The fourcc, width and height the last VIDIOC_S_FMT asked for.
    std::string LastFormat();

    // V4l2Io
    std::vector<std::string> Nodes() override;
    std::string Identity(const std::string& node) override;
    std::string StableName(const std::string& node) override;
    std::string DriverName(const std::string& node) override;
    int NodeIndex(const std::string& node) override;
    int Open(const std::string& node) override;
    void Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* argument) override;
    void* Map(int fd, size_t length, off_t offset) override;
    void Unmap(void* address, size_t length) override;
    int Poll(int fd, int wakeFd) override;

private:
    struct Stream {
        std::string path;
        v4l2_pix_format format{};
        std::vector<std::vector<uint8_t>> buffers;
        std::vector<bool> queued;
        std::vector<uint32_t> done;  // filled, in order
        std::vector<uint32_t> bytesUsed;
        std::vector<int64_t> stamps;
        bool streaming = false;
        int pending = 0;  // frames the test made ready
        uint32_t encodedBytes = 1000;
        uint32_t frameNumber = 0;
    };

    FakeNode* NodeOf(const std::string& path);
    int Answer(Stream& stream, unsigned long request, void* argument, std::unique_lock<std::mutex>& lock);
    void FillReady(Stream& stream);

    std::mutex mutex_;
    std::condition_variable released_;
    bool released_flag_ = false;
    std::vector<FakeNode> nodes_;
    std::map<std::string, int> opens_;
    std::map<int, Stream> streams_;  // by descriptor
    int nextFd_ = 100;
    std::string lastFormat_;
};

}  // namespace dshow::testing
