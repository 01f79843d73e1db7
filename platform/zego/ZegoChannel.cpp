// A publish channel: its source, its filter and where its frames go.
#include "zego/ZegoChannel.h"

#include <cstring>

#include "zego/CameraDevices.h"
#include "zego/ZegoCodes.h"
#include "zego/ZegoTypes.h"

namespace zego {

// Runs one publish channel: Apply turns a requested state into a running source and filter, and
// Stop is Apply with everything off. Source frames enter OnSourceFrame, go through the filter's
// pool when there is one, and come back through the filter client to Deliver, which feeds preview
// and stream. controlMutex_ serialises Apply calls, while frameMutex_ guards the fields shared
// with the frame path. The filter starts before the source and stops after it.
ZegoChannel::ZegoChannel(int index, Output& output)
    : index_(index),
      output_(output),
      captureClient_([this](std::shared_ptr<I420Frame> frame) { OnSourceFrame(std::move(frame)); }),
      filterClient_([this](std::shared_ptr<I420Frame> frame) { Deliver(std::move(frame)); }) {}

ZegoChannel::~ZegoChannel() { Stop(); }

// Reduces the state to what needs a restart when it changes. A capture factory wins over the
// camera on any channel, and the camera serves the main channel only. Size is filled in for the
// camera alone, so a new size does not restart an external source.
ZegoChannel::Running ZegoChannel::Wanted(int index, const ChannelState& state) {
    Running want;
    if (!state.sdkStarted || (!state.previewing && state.publishing.empty())) {
        return want;
    }
    if (state.captureFactory != nullptr) {
        want.source = Source::kExternal;
        want.captureFactory = state.captureFactory;
        want.deviceId = state.deviceId;
    } else if (index == ZEGO::AV::kPublishChannelMain && state.cameraEnabled) {
        want.source = Source::kCamera;
        want.deviceId = state.deviceId;
        want.deviceSelections = state.deviceSelections;
        want.width = state.width;
        want.height = state.height;
    } else {
        return want;
    }
    want.filterFactory = state.filterFactory;
    return want;
}

void ZegoChannel::Apply(const ChannelState& state) {
    std::lock_guard<std::mutex> control(controlMutex_);
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        // Set before the comparison below, so a new stream id or preview choice reaches the next
        // frame without restarting the source.
        previewOut_ = index_ == ZEGO::AV::kPublishChannelMain && state.previewing && state.externalPreview;
        publishing_ = state.publishing;
        width_ = state.width;
        height_ = state.height;
    }
    const Running want = Wanted(index_, state);
    const int fps = state.fps > 0 ? state.fps : 1;
    if (want == running_) {
        // The rate is not part of Running, so an open camera just gets the new rate. A camera that
        // failed to open still counts as running_, so applying the same state again does not
        // reopen it.
        if (running_.source == Source::kCamera && fps != fps_ && camera_) {
            camera_->SetRate(fps);
            fps_ = fps;
        }
        return;
    }
    // Both stops read the factories out of running_ to give back the device and the filter, so it
    // may be cleared only afterwards.
    StopSource();
    StopFilter();
    running_ = Running{};
    if (want.source == Source::kNone) {
        return;
    }
    StartFilter(want.filterFactory);
    StartSource(want, fps);
}

void ZegoChannel::Stop() {
    ChannelState off;
    off.sdkStarted = false;
    Apply(off);
}

// Reading and zeroing in one atomic step loses no frame counted at the same moment; each call
// returns the frames since the previous one.
uint64_t ZegoChannel::TakeFrameCount() { return frames_.exchange(0); }

bool ZegoChannel::SourceRunning() const {
    return running_.source != Source::kNone && !(running_.source == Source::kCamera && cameraDown_.load());
}

std::string ZegoChannel::CameraFormat() const { return camera_ ? camera_->SourceFormat() : std::string(); }

void ZegoChannel::StartFilter(AVE::VideoFilterFactory* factory) {
    if (factory == nullptr) {
        return;
    }
    AVE::VideoFilter* filter = factory->Create();
    if (filter == nullptr) {
        return;
    }
    filterClient_.Activate();
    filter->AllocateAndStart(&filterClient_);
    // The void pointer is cast straight to VideoBufferPool, so a filter must return exactly that
    // base pointer, not the address of its whole object.
    auto* pool = filter->SupportBufferType() == AVE::kBufferTypeAsyncI420Memory
                     ? static_cast<AVE::VideoBufferPool*>(filter->GetInterface())
                     : nullptr;
    if (pool == nullptr) {
        // A filter the stand-in cannot feed: frames pass unfiltered.
        filterClient_.Deactivate();
        filter->StopAndDeAllocate();
        factory->Destroy(filter);
        return;
    }
    filter_ = filter;
    std::lock_guard<std::mutex> lock(frameMutex_);
    // Set last, once the filter has started; until then OnSourceFrame sends frames past it.
    filterPool_ = pool;
}

void ZegoChannel::StopFilter() {
    if (filter_ == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        // Cleared before the filter is stopped and destroyed, so no later frame picks up its pool.
        filterPool_ = nullptr;
    }
    filterClient_.Deactivate();
    filter_->StopAndDeAllocate();
    running_.filterFactory->Destroy(filter_);
    filter_ = nullptr;
}

void ZegoChannel::StartSource(const Running& running, int fps) {
    running_ = running;
    if (running.source == Source::kCamera) {
        StartCamera(running, fps);
        return;
    }
    AVE::VideoCaptureDeviceBase* device = running.captureFactory->Create(running.deviceId.c_str());
    if (device == nullptr) {
        return;
    }
    device_ = device;
    captureClient_.Activate();
    device->AllocateAndStart(static_cast<AVE::VideoCaptureDevice::Client*>(&captureClient_));
    device->StartCapture();
}

void ZegoChannel::StartCamera(const Running& running, int fps) {
    fps_ = fps;
    // Cleared before Open, because the loss callback may set it as soon as the camera runs and a
    // later reset would erase that.
    cameraDown_.store(false);
    // Without a selection the system's default camera: the camera layer's first.
    std::string deviceId = running.deviceId;
    if (deviceId.empty()) {
        const std::vector<CameraDevices::Camera> cameras = CameraDevices::List();
        if (!cameras.empty()) {
            deviceId = cameras.front().id;
        }
    }
    int error = kOk;
    camera_ = CameraCapture::Open(
        deviceId, running.width, running.height, fps,
        [this](std::shared_ptr<I420Frame> frame) { OnSourceFrame(std::move(frame)); },
        [this, deviceId] {
            cameraDown_.store(true);
            output_.OnCaptureError(index_, deviceId, kErrCameraLost);
        },
        &error);
    // A failed open is reported through the same output call as a later loss, but with the error
    // Open gave.
    if (!camera_) {
        cameraDown_.store(true);
        output_.OnCaptureError(index_, deviceId, error);
    }
}

void ZegoChannel::StopSource() {
    camera_.reset();  // no camera frame after this
    if (device_ == nullptr) {
        return;
    }
    device_->StopCapture();
    captureClient_.Deactivate();
    device_->StopAndDeAllocate();
    running_.captureFactory->Destroy(device_);
    device_ = nullptr;
}

void ZegoChannel::OnSourceFrame(std::shared_ptr<I420Frame> frame) {
    AVE::VideoBufferPool* pool = nullptr;
    {
        // The lock covers only the pointer copy. A filter may commit its output from inside
        // CommitBuffer, which leads to Deliver on the same thread, and Deliver takes this
        // non-recursive mutex too.
        std::lock_guard<std::mutex> lock(frameMutex_);
        pool = filterPool_;
    }
    if (pool == nullptr) {
        Deliver(std::move(frame));
        return;
    }
    // Into the filter: a frame it has no free buffer for is dropped.
    const int width = frame->Width();
    // The stride equals the width, so the planes are packed and one copy fills the slot: 640 x 480
    // takes 640 * 480 * 3 / 2 = 460800 bytes.
    const int index = pool->ReserveBuffer(width, frame->Height(), width);
    if (index < 0) {
        return;
    }
    void* memory = pool->BufferMemory(index);
    if (memory == nullptr) {
        return;
    }
    std::memcpy(memory, frame->Data().data(), frame->Size());
    pool->CommitBuffer(index, width, frame->Height(), width, frame->timestampMs);
}

void ZegoChannel::Deliver(std::shared_ptr<I420Frame> frame) {
    bool preview = false;
    std::string streamId;
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        preview = previewOut_;
        // Copied out so that the output is called without the lock held.
        streamId = publishing_;
    }
    // Counted after the filter, so frames dropped for want of a buffer are left out, while frames
    // with neither preview nor stream still count.
    ++frames_;
    lastWidth_.store(frame->Width());
    lastHeight_.store(frame->Height());
    std::shared_ptr<const I420Frame> shared = std::move(frame);
    if (preview) {
        output_.OnLocalPreview(index_, shared);
    }
    if (!streamId.empty()) {
        output_.OnPublishedFrame(index_, streamId, shared);
    }
}

}  // namespace zego
