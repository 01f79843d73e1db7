// One capture run of a Video4Linux2 camera: the node opened with one format, size and frame interval, the driver's
// buffers mapped and queued, streaming on; then filled buffer after filled buffer, each given back once read, until
// the run ends or the device goes away.
//
// Threads: Start and the destructor on the graph's thread; Next, Current and Requeue on the streaming thread; Wake
// on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dshow/DShowBase.h"
#include "dshow/V4l2Io.h"

namespace dshow {

class V4l2Stream {
public:
    struct Format {
        uint32_t fourcc = 0;
        int width = 0;
        int height = 0;
        REFERENCE_TIME interval = 0;
    };
    struct Frame {
        const uint8_t* data = nullptr;
        size_t bytes = 0;
        REFERENCE_TIME time = 0;  // the driver's capture time, 100-ns units
    };
    enum class Next { kFrame, kWoken, kLost };

    // Opens `node` and starts streaming `format`. The result codes: kDeviceInUse when another program holds the
    // camera, E_ACCESSDENIED when the user may not open it, VFW_E_NOT_FOUND when it is gone, VFW_E_INVALIDMEDIATYPE
    // when the driver refuses the format (or offers another in its place), E_OUTOFMEMORY without buffers.
    static HRESULT Start(std::shared_ptr<V4l2Io> io, const std::string& node, const Format& format,
                         std::unique_ptr<V4l2Stream>* out);
    // Stops streaming, unmaps the buffers and closes the node.
    ~V4l2Stream();
    V4l2Stream(const V4l2Stream&) = delete;
    V4l2Stream& operator=(const V4l2Stream&) = delete;

    // Waits for the next filled buffer; kLost once the device is gone (`error` holds its errno).
    Next Wait(int* error);
    // The buffer Wait found, valid until Requeue.
    Frame Current() const;
    // Gives the buffer back to the driver.
    void Requeue();
    // Makes a waiting (or the next) Wait answer kWoken.
    void Wake();
    // Bytes of one line of the first plane, as the driver lays frames out.
    uint32_t BytesPerLine() const { return bytesPerLine_; }

private:
    struct Buffer {
        void* address = nullptr;
        size_t length = 0;
    };

    V4l2Stream(std::shared_ptr<V4l2Io> io, int fd, int wakeFd);
    HRESULT Configure(const Format& format);
    HRESULT MapBuffers();

    const std::shared_ptr<V4l2Io> io_;
    const int fd_;
    const int wakeFd_;
    std::vector<Buffer> buffers_;
    bool streaming_ = false;
    uint32_t bytesPerLine_ = 0;
    int current_ = -1;
    Frame frame_;
};

// The result code of a failed call's errno.
HRESULT V4l2Result(int error);

}  // namespace dshow
