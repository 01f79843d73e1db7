// The camera filter chain per 1280×720 I420 frame, as the capture thread runs it:
//  - both flips (half a turn of the camera's frame), against libyuv's one-pass turn of half a turn (I420Rotate by
//    180 degrees into a second buffer): like work; and, for information, against one plain I420Copy of the frame
//    (the least any filter that moves every pixel costs);
//  - the before/after comparison at 50 percent with beauty 5 (the scratch copy, the beauty-filter SDK's work, the
//    white line and the cropped copy), against the same steps written plainly with libyuv's calls on buffers made
//    once (the copy of the picture before, I420ToARGB, the box blur ARGBBlur of the same radius, ARGBInterpolate at
//    the same weight, ARGBToI420, I420Rect and the cropped I420Copy): like work, except that the SDK's blend also
//    adds the picture's detail back (its sharpness) in the same pass; and, for information, against the I420Copy;
//  - CopyVideoFrame of same-size preview frames into one kept frame, against a copy into a buffer allocated anew for
//    each frame.
// The quick run (ctest) uses 320×180 frames.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "Service/AV/AVFilterChain.h"
#include "Service/AV/AVFrameCheck.h"
#include "Service/AV/AVVideoFrame.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kQuickWidth = 320;
constexpr int kQuickHeight = 180;

struct Setup {
    int width = kWidth;
    int height = kHeight;
    AVI420Layout layout;
    std::vector<uint8_t> picture;  // a camera picture: gradients with some detail
};
Setup* g_setup = nullptr;

void Fill(Setup& setup) {
    I420LayoutOf(setup.width, setup.height, &setup.layout);
    setup.picture.resize(static_cast<size_t>(setup.layout.total));
    for (size_t i = 0; i < setup.picture.size(); ++i) {
        setup.picture[i] = static_cast<uint8_t>((i % static_cast<size_t>(setup.width)) / 5 + (i * 7 % 13));
    }
}

// A camera frame over its own bytes, restored from the picture before each run of the chain.
struct Camera {
    Camera() : bytes(g_setup->picture) {
        frame.width = g_setup->width;
        frame.height = g_setup->height;
        frame.size = static_cast<int32_t>(bytes.size());
        frame.data = bytes.data();
    }
    std::vector<uint8_t> bytes;
    NS_VelkanliveSdk::VideoFrame frame;
};

void RunChain(benchmark::State& state, AVFilterChain& chain) {
    Camera camera;
    for (auto _ : state) {
        chain.Process(&camera.frame);
        benchmark::DoNotOptimize(camera.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * g_setup->layout.total);
}

void BM_ChainBothFlips(benchmark::State& state) {
    AVFilterChain chain;
    chain.SetVFlip(true);
    chain.SetHFlip(true);
    RunChain(state, chain);
}
BENCHMARK(BM_ChainBothFlips);

void BM_ChainMirrorDiffBeauty(benchmark::State& state) {
    AVFilterChain chain;
    chain.SetBeauty(5);
    chain.SetMirrorDiff(50);
    RunChain(state, chain);
}
BENCHMARK(BM_ChainMirrorDiffBeauty);

void BM_PlainI420Copy(benchmark::State& state) {
    Camera camera;
    std::vector<uint8_t> target(camera.bytes.size());
    const AVI420Planes src = I420PlanesOf(&camera.frame);
    NS_VelkanliveSdk::VideoFrame out = camera.frame;
    out.data = target.data();
    const AVI420Planes dst = I420PlanesOf(&out);
    for (auto _ : state) {
        libyuv::I420Copy(src.y, src.yStride, src.u, src.uvStride, src.v, src.uvStride, dst.y, dst.yStride, dst.u,
                         dst.uvStride, dst.v, dst.uvStride, g_setup->width, g_setup->height);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * g_setup->layout.total);
}
BENCHMARK(BM_PlainI420Copy);

void BM_PlainRotate180(benchmark::State& state) {
    Camera camera;
    std::vector<uint8_t> target(camera.bytes.size());
    const AVI420Planes src = I420PlanesOf(&camera.frame);
    NS_VelkanliveSdk::VideoFrame out = camera.frame;
    out.data = target.data();
    const AVI420Planes dst = I420PlanesOf(&out);
    for (auto _ : state) {
        libyuv::I420Rotate(src.y, src.yStride, src.u, src.uvStride, src.v, src.uvStride, dst.y, dst.yStride, dst.u,
                           dst.uvStride, dst.v, dst.uvStride, g_setup->width, g_setup->height, libyuv::kRotate180);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * g_setup->layout.total);
}
BENCHMARK(BM_PlainRotate180);

// What the chain's comparison with beauty 5 does, in libyuv's calls: the blur's radius and the blend's weight are
// the beauty filter's for level 5 and its style (radius 1 + 5 / 2, weight 0.85 x (1 - 0.5²) of 255).
constexpr int kPlainBlurRadius = 3;
constexpr int kPlainBlendWeight = 163;  // of 255
constexpr int kComparisonPercent = 50;

void BM_PlainComparisonBeauty(benchmark::State& state) {
    Camera camera;
    const int width = g_setup->width;
    const int height = g_setup->height;
    const int stride = width * 4;
    std::vector<uint8_t> before(camera.bytes.size());
    std::vector<uint8_t> argb(static_cast<size_t>(stride) * height);
    std::vector<uint8_t> blurred(argb.size());
    std::vector<int32_t> cumsum(static_cast<size_t>(stride) * (height + 1));
    const AVI420Planes frame = I420PlanesOf(&camera.frame);
    NS_VelkanliveSdk::VideoFrame beforeFrame = camera.frame;
    beforeFrame.data = before.data();
    const AVI420Planes old = I420PlanesOf(&beforeFrame);
    const int column = width * kComparisonPercent / 100;
    for (auto _ : state) {
        libyuv::I420Copy(frame.y, frame.yStride, frame.u, frame.uvStride, frame.v, frame.uvStride, old.y, old.yStride,
                         old.u, old.uvStride, old.v, old.uvStride, width, height);
        libyuv::I420ToARGB(frame.y, frame.yStride, frame.u, frame.uvStride, frame.v, frame.uvStride, argb.data(),
                           stride, width, height);
        libyuv::ARGBBlur(argb.data(), stride, blurred.data(), stride, cumsum.data(), stride, width, height,
                         kPlainBlurRadius);
        libyuv::ARGBInterpolate(argb.data(), stride, blurred.data(), stride, argb.data(), stride, width, height,
                                kPlainBlendWeight * 256 / 255);
        libyuv::ARGBToI420(argb.data(), stride, frame.y, frame.yStride, frame.u, frame.uvStride, frame.v,
                           frame.uvStride, width, height);
        libyuv::I420Rect(old.y, old.yStride, old.u, old.uvStride, old.v, old.uvStride, column, 0, 1, height, 255, 128,
                         128);
        libyuv::I420Copy(old.y, old.yStride, old.u, old.uvStride, old.v, old.uvStride, frame.y, frame.yStride, frame.u,
                         frame.uvStride, frame.v, frame.uvStride, column + 1, height);
        benchmark::DoNotOptimize(camera.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * g_setup->layout.total);
}
BENCHMARK(BM_PlainComparisonBeauty);

void BM_CopyVideoFrame(benchmark::State& state) {
    Camera camera;
    AVVideoFrame kept;
    for (auto _ : state) {
        CopyVideoFrame(kept, camera.frame);
        benchmark::DoNotOptimize(kept.Get()->data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * g_setup->layout.total);
}
BENCHMARK(BM_CopyVideoFrame);

void BM_AllocatingCopy(benchmark::State& state) {
    Camera camera;
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[camera.bytes.size()]);
        std::memcpy(copy.get(), camera.frame.data, camera.bytes.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * g_setup->layout.total);
}
BENCHMARK(BM_AllocatingCopy);

VK_BENCH_RATIO(turn, "both flips / I420Rotate by 180", "BM_ChainBothFlips", "BM_PlainRotate180");
VK_BENCH_RATIO(beauty, "comparison with beauty / the same in libyuv's calls", "BM_ChainMirrorDiffBeauty",
               "BM_PlainComparisonBeauty");
// Unlike work, for information: a copy is the least any filter that moves every pixel costs.
VK_BENCH_RATIO(flips, "both flips / I420Copy", "BM_ChainBothFlips", "BM_PlainI420Copy", vkbench::kInformation);
VK_BENCH_RATIO(diff, "comparison with beauty / I420Copy", "BM_ChainMirrorDiffBeauty", "BM_PlainI420Copy",
               vkbench::kInformation);
VK_BENCH_RATIO(copy, "CopyVideoFrame / allocating copy", "BM_CopyVideoFrame", "BM_AllocatingCopy");

}  // namespace

int main(int argc, char** argv) {
    Setup setup;
    if (vkbench::IsQuickRun(argc, argv)) {
        setup.width = kQuickWidth;
        setup.height = kQuickHeight;
    }
    Fill(setup);
    g_setup = &setup;
    const int code = vkbench::RunBenchmarks(argc, argv);
    g_setup = nullptr;
    return code;
}
