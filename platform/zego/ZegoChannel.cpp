// A publish channel: its source, its filter and where its frames go.
#include "zego/ZegoChannel.h"

#include <cstring>

#include "win/Clock.h"
#include "zego/TestPattern.h"
#include "zego/ZegoTypes.h"

namespace zego {

ZegoChannel::ZegoChannel(int index, Output& output)
    : index_(index),
      output_(output),
      captureClient_([this](std::shared_ptr<I420Frame> frame) { OnSourceFrame(std::move(frame)); }),
      filterClient_([this](std::shared_ptr<I420Frame> frame) { Deliver(std::move(frame)); }) {}

ZegoChannel::~ZegoChannel() { Stop(); }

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
        previewOut_ = index_ == ZEGO::AV::kPublishChannelMain && state.previewing && state.externalPreview;
        publishing_ = state.publishing;
        width_ = state.width;
        height_ = state.height;
    }
    const Running want = Wanted(index_, state);
    const int fps = state.fps > 0 ? state.fps : 1;
    if (want == running_) {
        if (running_.source == Source::kCamera && fps != fps_) {
            camera_.SetInterval(1000 / fps);
            fps_ = fps;
        }
        return;
    }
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

uint64_t ZegoChannel::TakeFrameCount() { return frames_.exchange(0); }

bool ZegoChannel::SourceRunning() const { return running_.source != Source::kNone; }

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
    filterPool_ = pool;
}

void ZegoChannel::StopFilter() {
    if (filter_ == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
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
        fps_ = fps;
        camera_.Start(0, 1000 / fps, [this](uint64_t n) { CameraTick(n); });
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

void ZegoChannel::StopSource() {
    camera_.Stop();
    if (device_ == nullptr) {
        return;
    }
    device_->StopCapture();
    captureClient_.Deactivate();
    device_->StopAndDeAllocate();
    running_.captureFactory->Destroy(device_);
    device_ = nullptr;
}

void ZegoChannel::CameraTick(uint64_t index) {
    int width = 0;
    int height = 0;
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        width = width_;
        height = height_;
    }
    std::shared_ptr<I420Frame> frame = TestPattern::Make(width, height, index);
    if (!frame) {
        return;
    }
    frame->timestampMs = win::NowMs();
    OnSourceFrame(std::move(frame));
}

void ZegoChannel::OnSourceFrame(std::shared_ptr<I420Frame> frame) {
    AVE::VideoBufferPool* pool = nullptr;
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        pool = filterPool_;
    }
    if (pool == nullptr) {
        Deliver(std::move(frame));
        return;
    }
    // Into the filter: a frame it has no free buffer for is dropped.
    const int width = frame->Width();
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
        streamId = publishing_;
    }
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
