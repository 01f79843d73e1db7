// One camera frame through the video frame pipeline's data-process step: a 1280 x 720 YUY2 capture copied out of its
// source, converted to I420, box-scaled to 640 x 360 and copied to ARGB for the frame callback, against the bare libyuv
// calls doing the same conversions on buffers made once. The ratio is the pipeline's own overhead: its copy of the
// captured frame and the blocks of its pool.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <vector>

#include "BenchRatio.h"
#include "avmanager/avhandle/VideoPipeline.h"
#include "common/EngineFormats.h"

namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint32_t kTargetWidth = 640;
constexpr uint32_t kTargetHeight = 360;

std::vector<uint8_t> Yuy2Picture() {
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 2);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 % 251);
    return pixels;
}

void BM_PipelineStep(benchmark::State& state) {
    std::vector<uint8_t> pixels = Yuy2Picture();
    obs_func::obs_source_frame frame{};
    frame.data[0] = pixels.data();
    frame.linesize[0] = kWidth * 2;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.format = obs_func::kEngineFormatYUY2;
    auto pool = base::BlockPool::Create(avmanager::VideoPipeline::kPoolBlocks);
    for (auto _ : state) {
        auto copy = avmanager::VideoPipeline::CopyFrame(frame, pool.get());
        auto i420 = avmanager::VideoPipeline::ConvertFrame(*copy, kTargetWidth, kTargetHeight, pool.get());
        auto argb = avmanager::VideoPipeline::ArgbCopy(*i420, pool.get());
        benchmark::DoNotOptimize(argb.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PipelineStep)->Unit(benchmark::kMicrosecond);

void BM_PlainLibyuv(benchmark::State& state) {
    const std::vector<uint8_t> pixels = Yuy2Picture();
    const int w = kWidth;
    const int h = kHeight;
    const int tw = kTargetWidth;
    const int th = kTargetHeight;
    std::vector<uint8_t> i420(size_t(w) * h * 3 / 2);
    std::vector<uint8_t> scaled(size_t(tw) * th * 3 / 2);
    std::vector<uint8_t> argb(size_t(tw) * th * 4);
    uint8_t* y = i420.data();
    uint8_t* u = y + size_t(w) * h;
    uint8_t* v = u + size_t(w) * h / 4;
    uint8_t* sy = scaled.data();
    uint8_t* su = sy + size_t(tw) * th;
    uint8_t* sv = su + size_t(tw) * th / 4;
    for (auto _ : state) {
        libyuv::ConvertToI420(pixels.data(), pixels.size(), y, w, u, w / 2, v, w / 2, 0, 0, w, h, w, h,
                              libyuv::kRotate0, libyuv::FOURCC_YUY2);
        libyuv::I420Scale(y, w, u, w / 2, v, w / 2, w, h, sy, tw, su, tw / 2, sv, tw / 2, tw, th, libyuv::kFilterBox);
        libyuv::I420ToARGB(sy, tw, su, tw / 2, sv, tw / 2, argb.data(), tw * 4, tw, th);
        benchmark::DoNotOptimize(argb.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainLibyuv)->Unit(benchmark::kMicrosecond);

}  // namespace

VK_BENCH_RATIO(step, "1280x720 YUY2 to 640x360 I420 and ARGB", "BM_PipelineStep", "BM_PlainLibyuv");
