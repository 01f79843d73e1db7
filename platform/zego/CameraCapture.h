// A publish channel's camera, captured as the SDK captures one through DirectShow (the camera layer, platform/dshow):
// the device's filter in a filter graph, its capture pin set to the format nearest the capture size and rate the SDK's
// calls set (uncompressed formats before MJPG; H264 is never chosen; without a capture size the camera's first format
// at its own size), and a sink of the SDK's own at the end, with the
// capture graph builder's converter between where the camera's format is not one the sink takes. Each frame is
// converted to I420, scaled to the capture size where the camera could not give it, stamped with the clock layer's
// time and handed on, no faster than the rate: a camera that runs faster is thinned by its frame count (of a camera at
// 30 frames/s every second frame goes on at 15), not by arrival times, so a late frame is never taken for an extra
// one.
//
// A camera that goes away while it runs (a test's unplug, a machine's camera whose stream fails) ends the capture:
// `lost` is called once and no frame follows.
//
// Threads: Open and the destructor on the owner's thread; frames come on the camera's streaming thread; `lost` on the
// thread that unplugged the device (it must only post). After the destructor has returned neither is called again.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "win/ComPtr.h"
#include "zego/I420Frame.h"

namespace dshow {
class DeviceRecord;
class IBaseFilter;
class IGraphBuilder;
class IMediaControl;
}  // namespace dshow

namespace zego {

class CameraSink;

class CameraCapture {
public:
    using FrameFn = std::function<void(std::shared_ptr<I420Frame>)>;
    using LostFn = std::function<void()>;

    // The running capture of the camera of that id at width x height (0 x 0: the camera's own size), or null with the
    // reason in `error` (zego/ZegoCodes.h: kErrCameraNotFound, kErrCameraInUse, kErrCameraOpenFailed).
    static std::unique_ptr<CameraCapture> Open(const std::string& deviceId, int width, int height, int fps,
                                               FrameFn frame, LostFn lost, int* error);
    ~CameraCapture();
    CameraCapture(const CameraCapture&) = delete;
    CameraCapture& operator=(const CameraCapture&) = delete;

    // A new rate (the capture size takes a new capture).
    void SetRate(int fps);
    bool Lost() const { return lost_.load(); }
    // The format the camera delivers in (a dshow::PixelFormat's name, "YUY2", "RGB32", ...) and its size.
    std::string SourceFormat() const;

private:
    CameraCapture(int width, int height, int fps, FrameFn frame, LostFn lost);
    int Start(const std::shared_ptr<dshow::DeviceRecord>& record);
    // A sample of the connected format, on the streaming thread.
    void OnSample(const uint8_t* data, size_t bytes);
    void OnUnplugged();

    const int width_;
    const int height_;
    std::atomic<int64_t> interval_;  // the rate's frame interval, 100-ns units
    const FrameFn frame_;
    const LostFn lostFn_;
    std::atomic<bool> lost_{false};
    uint64_t watch_ = 0;
    std::shared_ptr<dshow::DeviceRecord> device_;

    win::ComPtr<dshow::IGraphBuilder> graph_;
    win::ComPtr<dshow::IMediaControl> control_;
    win::ComPtr<CameraSink> sink_;

    std::mutex frameMutex_;                 // the streaming thread's state
    int64_t streamTime_ = 0;                // the camera's frames so far, as time
    int64_t nextDue_ = 0;                   // the stream time of the next frame to hand on
    std::shared_ptr<I420Frame> converted_;  // the camera's size, before scaling
};

}  // namespace zego
