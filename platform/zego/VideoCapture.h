// The LiveRoom SDK's external capture and frame filter classes (namespace AVE): a caller hands the SDK a capture
// factory for a publish channel (ZEGO::VCAP::SetVideoCaptureFactory) and the SDK makes a device of it, gives it a
// client and starts and stops capture; the caller pushes frames into that client. A filter factory
// (ZEGO::VIDEOFILTER::SetVideoFilterFactory) makes a filter that every camera frame of the channel passes through:
// the SDK reserves, fills and commits a buffer of the filter's pool, and the filter hands its output to the pool of
// the client the SDK gave it.
//
// Threads: the SDK calls factories, devices and filters on the thread of the call that starts or stops the channel's
// capture, and a filter's pool on the channel's capture thread. A capture client takes frames from any thread; a
// filter client's pool takes output from any thread. A client stays valid for the SDK's lifetime; after Destroy
// it drops what it is given.
#pragma once

#include <cstdint>

namespace AVE {

// A frame's layout: eight 32-bit values.
struct VideoCaptureFormat {
    int width = 0;
    int height = 0;
    int strides[4] = {};
    int rotation = 0;     // copied from the source's format
    int pixelFormat = 0;  // ZEGO::AV::PixelFormat: 1 I420, 4 BGRA
};

// What a filter takes its frames in.
enum VideoBufferType : int {
    kBufferTypeUnknown = 0,
    kBufferTypeMemory = 1,
    kBufferTypeAsyncI420Memory = 64,  // I420 through the filter's VideoBufferPool, output to the client's pool
};

// Camera controls of a capture device; the stand-in never calls them.
class SupportsVideoCapture {
public:
    virtual ~SupportsVideoCapture() = default;

    virtual int SetFrameRate(int framerate) = 0;
    virtual int SetResolution(int width, int height) = 0;
    virtual int SetFrontCam(int front) = 0;
    virtual int SetView(void* view) = 0;
    virtual int SetViewMode(int mode) = 0;
    virtual int SetViewRotation(int rotation) = 0;
    virtual int SetCaptureRotation(int rotation) = 0;
    virtual int StartPreview() = 0;
    virtual int StopPreview() = 0;
    virtual int EnableTorch(bool enable) = 0;
    virtual int TakeSnapshot() = 0;
    virtual int SetPowerlineFreq(unsigned int freq) = 0;
};

// Where a capture client's pushed frames go.
class VideoCaptureCallback {
public:
    // One frame: I420 (planes after each other, with the format's strides) or BGRA (pixelFormat 4).
    virtual void OnIncomingCapturedData(const char* data, int length, const VideoCaptureFormat& format,
                                        unsigned long long referenceTime, unsigned int referenceTimeScale) = 0;
    virtual void OnCaptureError(int errorCode) = 0;
    // 0: frames are taken as pushed (the only mode the stand-in has; others are recorded).
    virtual void SetFrameMode(int mode) = 0;

protected:
    virtual ~VideoCaptureCallback() = default;
};

class VideoCaptureDeviceBase {
public:
    class Client {
    public:
        virtual ~Client() = default;
        // The device is done with the client.
        virtual void Destroy() = 0;
    };

    // The SDK starts a device with its client: always a VideoCaptureDevice::Client.
    virtual void AllocateAndStart(Client* client) = 0;
    virtual void StopAndDeAllocate() = 0;
    virtual int StartCapture() = 0;
    virtual int StopCapture() = 0;
    // kBufferTypeMemory for devices that push memory frames.
    virtual int SupportBufferType() = 0;
    // The device's SupportsVideoCapture part.
    virtual void* GetInterface() = 0;

protected:
    virtual ~VideoCaptureDeviceBase() = default;
};

class VideoCaptureDevice : public VideoCaptureDeviceBase, public SupportsVideoCapture {
public:
    class Client : public VideoCaptureDeviceBase::Client, public VideoCaptureCallback {};

    using VideoCaptureDeviceBase::AllocateAndStart;
    virtual void AllocateAndStart(Client* client) = 0;
    ~VideoCaptureDevice() override = default;
};

class VideoCaptureFactory {
public:
    virtual ~VideoCaptureFactory() = default;

    virtual VideoCaptureDeviceBase* Create(const char* deviceId) = 0;
    virtual void Destroy(VideoCaptureDeviceBase* device) = 0;
};

// A pool of frame buffers: reserve a slot, fill its memory, commit it.
class VideoBufferPool {
public:
    // A slot index for a frame of that size, or -1 when none is free.
    virtual int ReserveBuffer(int width, int height, int stride) = 0;
    // The slot's memory (stride x height x 3 / 2 bytes of I420), or null for a bad index.
    virtual void* BufferMemory(int index) = 0;
    virtual void CommitBuffer(int index, int width, int height, int stride, uint64_t timestamp) = 0;

protected:
    virtual ~VideoBufferPool() = default;
};

class VideoFilter {
public:
    class Client {
    public:
        virtual ~Client() = default;
        // The filter is done with the client.
        virtual void Destroy() = 0;
        // The client's VideoBufferPool, where the filter commits its output.
        virtual void* GetInterface() = 0;
    };

    virtual ~VideoFilter() = default;
    virtual void AllocateAndStart(Client* client) = 0;
    virtual void StopAndDeAllocate() = 0;
    // A VideoBufferType.
    virtual int SupportBufferType() = 0;
    // For kBufferTypeAsyncI420Memory: the filter's VideoBufferPool, where the SDK commits each frame.
    virtual void* GetInterface() = 0;
};

class VideoFilterFactory {
public:
    virtual ~VideoFilterFactory() = default;

    virtual VideoFilter* Create() = 0;
    virtual void Destroy(VideoFilter* filter) = 0;
};

}  // namespace AVE
