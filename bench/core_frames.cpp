// Local frames through the core-library engine's frame entries on the core road: a 1280 x 720 NV12 or ARGB camera frame
// converted to I420 and box-scaled to the link's 640 x 360 before it goes to the core library, against the bare libyuv
// ConvertToI420 + I420Scale of the same frame into buffers made once; and 10 ms of 48 kHz stereo resampled to 16 kHz
// mono. The ratio is the entry's own overhead: the link lookup, the per-frame buffers and the hand-over.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <memory>
#include <mutex>
#include <vector>

#include "BenchRatio.h"
#include "avcore/AvCore.h"
#include "avcore/AvCoreHub.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"

namespace {

using namespace NS_VelkanliveSdk;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kLinkWidth = 640;
constexpr int kLinkHeight = 360;
constexpr int kFormatNv12 = 2;
constexpr int kFormatArgb = 7;
constexpr uint32_t kDeviceNumId = 1;
// The hub records every call; the record is emptied this often.
constexpr int kClearEvery = 256;

// The SDK object with its frame entries reachable and one device linked to a confirmed stream on the core road.
class FrameEngine : public VelkanLiveSDKImpl {
public:
    explicit FrameEngine(uint32_t kindBits) {
        VKL::AVCORE::Init(1, "", 0);
        m_meeting = true;
        auto device = std::make_shared<DeviceInfoEx>();
        device->numId = kDeviceNumId;
        device->idText = "bench-device";
        device->identifier = "bench:device";
        device->kindBits = kindBits;
        device->openState = DeviceInfoEx::kOpen;
        auto link = std::make_shared<StreamDeviceInfo>();
        link->device = device;
        link->stream = std::make_shared<StreamInfoEx>();
        link->stream->streamId = 7;
        link->stream->flags = StreamInfoEx::kUsed;
        link->videoWidth = kLinkWidth;
        link->videoHeight = kLinkHeight;
        link->flags = StreamDeviceInfo::kVideoParam;
        std::lock_guard<std::mutex> lock(m_vtSDInfoListLock);
        m_vtSDInfoList.push_back(link);
    }
    ~FrameEngine() override { avcore::AvCoreHub::Instance().Reset(); }
    void Video(VideoFrame* frame) { handleVideoFrame(frame, nullptr, kDeviceNumId); }
    void Audio(AudioFrame* frame) { handleAudioFrame(frame, nullptr, kDeviceNumId); }
};

struct Picture {
    std::vector<uint8_t> bytes;
    VideoFrame frame;
};

Picture CameraFrame(int format) {
    Picture p;
    const size_t pixels = size_t{kWidth} * kHeight;
    p.bytes.resize(format == kFormatNv12 ? pixels * 3 / 2 : pixels * 4);
    for (size_t i = 0; i < p.bytes.size(); ++i) p.bytes[i] = static_cast<uint8_t>(i * 7 % 251);
    p.frame.format = format;
    p.frame.width = kWidth;
    p.frame.height = kHeight;
    p.frame.sourceKind = 1;
    p.frame.size = static_cast<int32_t>(p.bytes.size());
    p.frame.data = p.bytes.data();
    return p;
}

uint32_t FourccOf(int format) { return format == kFormatNv12 ? libyuv::FOURCC_NV12 : libyuv::FOURCC_ARGB; }

void BM_EntryVideo(benchmark::State& state) {
    FrameEngine engine(0x8);
    Picture p = CameraFrame(static_cast<int>(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        engine.Video(&p.frame);
        if (++n % kClearEvery == 0) avcore::AvCoreHub::Instance().ClearCalls();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EntryVideo)->Arg(kFormatNv12)->Arg(kFormatArgb)->Unit(benchmark::kMicrosecond);

void BM_PlainVideo(benchmark::State& state) {
    const int format = static_cast<int>(state.range(0));
    const Picture p = CameraFrame(format);
    const int w = kWidth, h = kHeight, tw = kLinkWidth, th = kLinkHeight;
    std::vector<uint8_t> i420(size_t(w) * h * 3 / 2);
    std::vector<uint8_t> scaled(size_t(tw) * th * 3 / 2);
    uint8_t* y = i420.data();
    uint8_t* u = y + size_t(w) * h;
    uint8_t* v = u + size_t(w) * h / 4;
    uint8_t* sy = scaled.data();
    uint8_t* su = sy + size_t(tw) * th;
    uint8_t* sv = su + size_t(tw) * th / 4;
    for (auto _ : state) {
        libyuv::ConvertToI420(p.bytes.data(), p.bytes.size(), y, w, u, w / 2, v, w / 2, 0, 0, w, h, w, h,
                              libyuv::kRotate0, FourccOf(format));
        libyuv::I420Scale(y, w, u, w / 2, v, w / 2, w, h, sy, tw, su, tw / 2, sv, tw / 2, tw, th, libyuv::kFilterBox);
        benchmark::DoNotOptimize(scaled.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainVideo)->Arg(kFormatNv12)->Arg(kFormatArgb)->Unit(benchmark::kMicrosecond);

void BM_EntryAudio10ms(benchmark::State& state) {
    FrameEngine engine(0x2);
    std::vector<int16_t> pcm(480 * 2);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
    AudioFrame frame;
    frame.sampleRate = 48000;
    frame.channels = 2;
    frame.frames = 480;
    frame.format = 2;
    frame.sourceKind = 1;
    frame.size = static_cast<int32_t>(pcm.size() * sizeof(int16_t));
    frame.data = reinterpret_cast<uint8_t*>(pcm.data());
    int n = 0;
    for (auto _ : state) {
        engine.Audio(&frame);
        if (++n % kClearEvery == 0) avcore::AvCoreHub::Instance().ClearCalls();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EntryAudio10ms)->Unit(benchmark::kMicrosecond);

}  // namespace

VK_BENCH_RATIO(video, "1280x720 NV12 / ARGB to 640x360 I420 through the video entry", "BM_EntryVideo", "BM_PlainVideo");
