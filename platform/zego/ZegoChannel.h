// One publish channel of the stand-in's client: its video source (the main channel's camera, captured through the
// camera layer by zego/CameraCapture.h, or an external capture device made by the channel's capture factory), the
// optional frame filter, and where each frame goes (the local preview, the published stream).
//
// The source runs while the SDK is started and the channel previews or publishes, and has a source: a capture
// factory, or (main channel) the enabled camera: the one SetVideoDevice selected, else the camera layer's first (the
// system's default camera), at the capture size (0: the camera's own) and rate. A camera that cannot be opened, or
// that goes away while it runs, is reported through Output::OnCaptureError and gives no frames until the camera is
// selected again (each SetVideoDevice opens its camera anew) or the channel's source starts anew. The external device
// is made with the factory when the source starts, started with the channel's client, and stopped and destroyed through
// the same factory when it stops. With a filter factory every source frame goes through a filter of that factory
// (buffer type 64): the channel reserves, fills and commits a buffer of the filter's pool, and what the filter commits
// into the channel's filter client is the channel's frame.
//
// Threads: Apply, Stop and the getters from the owner's calls (serialised by the owner); source frames come on the
// camera's streaming thread or the external pusher's thread, filter output on the filter's thread, a camera's loss on
// the thread that noticed it. The Output is called on those threads and must not take a lock held around Apply.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "zego/CameraCapture.h"
#include "zego/ExternalCaptureClient.h"
#include "zego/FilterClient.h"
#include "zego/I420Frame.h"
#include "zego/VideoCapture.h"

namespace zego {

// What a channel is told to be.
struct ChannelState {
    bool sdkStarted = false;
    bool cameraEnabled = true;      // main channel: the camera
    bool previewing = false;        // StartPreview
    bool externalPreview = false;   // EnableVideoPreview: local frames go to the render callback
    std::string publishing;         // the stream id published on the channel; empty when none
    std::string deviceId;           // SetVideoDevice
    uint64_t deviceSelections = 0;  // SetVideoDevice calls so far: each opens the camera anew
    AVE::VideoCaptureFactory* captureFactory = nullptr;
    AVE::VideoFilterFactory* filterFactory = nullptr;
    int width = 0;  // the camera's capture size (0: the camera's own) and rate
    int height = 0;
    int fps = 15;
};

class ZegoChannel {
public:
    class Output {
    public:
        virtual ~Output() = default;
        virtual void OnLocalPreview(int channel, const std::shared_ptr<const I420Frame>& frame) = 0;
        virtual void OnPublishedFrame(int channel, const std::string& streamId,
                                      const std::shared_ptr<const I420Frame>& frame) = 0;
        // The channel's camera could not be opened or went away (zego/ZegoCodes.h: kErrCamera*).
        virtual void OnCaptureError(int channel, const std::string& deviceId, int code) = 0;
    };

    ZegoChannel(int index, Output& output);
    ~ZegoChannel();
    ZegoChannel(const ZegoChannel&) = delete;
    ZegoChannel& operator=(const ZegoChannel&) = delete;

    // Starts, stops or changes the source and the filter to match the state.
    void Apply(const ChannelState& state);
    // Everything off (as a state with the SDK stopped).
    void Stop();

    // Frames handed on (preview or publish) since the last call, and the last frame's size.
    uint64_t TakeFrameCount();
    int LastWidth() const { return lastWidth_.load(); }
    int LastHeight() const { return lastHeight_.load(); }
    // Whether a source runs and delivers (a lost or unopened camera does not).
    bool SourceRunning() const;
    // The camera's format and size ("YUY2 640x480"), empty without a camera.
    std::string CameraFormat() const;

private:
    enum class Source { kNone, kCamera, kExternal };
    // The running configuration: a change restarts the source and the filter.
    struct Running {
        Source source = Source::kNone;
        AVE::VideoCaptureFactory* captureFactory = nullptr;
        AVE::VideoFilterFactory* filterFactory = nullptr;
        std::string deviceId;
        uint64_t deviceSelections = 0;
        int width = 0;  // the camera's capture size
        int height = 0;
        bool operator==(const Running&) const = default;
    };

    static Running Wanted(int index, const ChannelState& state);
    void StartFilter(AVE::VideoFilterFactory* factory);
    void StopFilter();
    void StartSource(const Running& running, int fps);
    void StartCamera(const Running& running, int fps);
    void StopSource();
    // A source frame: into the filter, or straight on.
    void OnSourceFrame(std::shared_ptr<I420Frame> frame);
    // A frame of the channel: to the preview and the published stream.
    void Deliver(std::shared_ptr<I420Frame> frame);

    const int index_;
    Output& output_;
    std::mutex controlMutex_;  // Apply and Stop
    Running running_;
    int fps_ = 0;
    AVE::VideoFilter* filter_ = nullptr;
    AVE::VideoCaptureDeviceBase* device_ = nullptr;
    std::unique_ptr<CameraCapture> camera_;
    std::atomic<bool> cameraDown_{false};  // the camera could not be opened or went away
    ExternalCaptureClient captureClient_;
    FilterClient filterClient_;

    mutable std::mutex frameMutex_;  // what the frame path reads
    AVE::VideoBufferPool* filterPool_ = nullptr;
    bool previewOut_ = false;
    std::string publishing_;
    int width_ = 0;
    int height_ = 0;
    std::atomic<uint64_t> frames_{0};
    std::atomic<int> lastWidth_{0};
    std::atomic<int> lastHeight_{0};
};

}  // namespace zego
