// A local 1280 x 720 camera frame of the vendor road through the SDK object's device report onLocalVideo: the
// conversion to ARGB into a buffer made for the frame and the call of the client's camera callback, against libyuv's
// I420ToARGB or NV12ToARGB of the same frame into one buffer made once. The ratio is what the buffer per frame (and
// the report's look-up) costs, so the team can decide whether to reuse the buffer.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdint>
#include <vector>

#include "BenchRatio.h"
#include "libVKLive_qb/impl/CVKLiveQb.h"

namespace {

using namespace NS_VelkanliveSdk;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

VK_BENCH_RATIO(argb, "1280x720 I420 / NV12 camera frame to ARGB, onLocalVideo against libyuv into one buffer",
               "BM_QbLocalVideo", "BM_PlainArgb");

struct Picture {
    std::vector<uint8_t> bytes;
    VKLIVE::EngineVideoFrame frame;
};

Picture CameraFrame(int format) {
    Picture p;
    p.bytes.resize(size_t{kWidth} * kHeight * 3 / 2);
    for (size_t i = 0; i < p.bytes.size(); ++i) p.bytes[i] = static_cast<uint8_t>(i * 7 % 251);
    p.frame.format = format;
    p.frame.width = kWidth;
    p.frame.height = kHeight;
    p.frame.length = static_cast<int32_t>(p.bytes.size());
    p.frame.data = p.bytes.data();
    return p;
}

// The client's camera callback: reads one byte so the frame is not optimised away.
void Consume(VideoFrame* frame, void*, void* userData) {
    *static_cast<uint64_t*>(userData) += frame->data != nullptr ? frame->data[frame->size - 1] : 0;
}

void BM_QbLocalVideo(benchmark::State& state) {
    auto* sdk = static_cast<CVKLiveQb*>(VelkanLiveSDK::getInstance());
    uint64_t checksum = 0;
    sdk->setCameraCallBack("bench-camera", &Consume, &checksum);
    Picture p = CameraFrame(static_cast<int>(state.range(0)));
    for (auto _ : state) sdk->onLocalVideo(AV_DEVICE_CAMERA, "bench-camera", &p.frame);
    sdk->setCameraCallBack("bench-camera", nullptr, nullptr);
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QbLocalVideo)
    ->Arg(NS_VelkanliveSdk::VIDEO_FORMAT_I420)
    ->Arg(NS_VelkanliveSdk::VIDEO_FORMAT_NV12)
    ->Unit(benchmark::kMicrosecond);

void BM_PlainArgb(benchmark::State& state) {
    const int format = static_cast<int>(state.range(0));
    const Picture p = CameraFrame(format);
    std::vector<uint8_t> argb(size_t{kWidth} * kHeight * 4);
    const uint8_t* y = p.bytes.data();
    const uint8_t* u = y + size_t{kWidth} * kHeight;
    const uint8_t* v = u + size_t{kWidth} * kHeight / 4;
    for (auto _ : state) {
        if (format == NS_VelkanliveSdk::VIDEO_FORMAT_I420) {
            libyuv::I420ToARGB(y, kWidth, u, kWidth / 2, v, kWidth / 2, argb.data(), kWidth * 4, kWidth, kHeight);
        } else {
            libyuv::NV12ToARGB(y, kWidth, u, kWidth, argb.data(), kWidth * 4, kWidth, kHeight);
        }
        benchmark::DoNotOptimize(argb.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainArgb)
    ->Arg(NS_VelkanliveSdk::VIDEO_FORMAT_I420)
    ->Arg(NS_VelkanliveSdk::VIDEO_FORMAT_NV12)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
