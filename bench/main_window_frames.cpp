// The main window's per-frame work: a decoded frame drawn into the big view's canvas through MainWnd::DrawVideoFrame
// (the size check and the scaled copy into the canvas), against a plain memcpy of the same frame bytes and against
// libyuv's scale of the frame into a buffer of the view's size. 1280×720 and 640×360 frames.
#include <benchmark/benchmark.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "UI/BitmapWnd.h"
#include "UI/MainWnd.h"
#include "UI/SoUILoader.h"
#include "toolkit/SComponents.h"

namespace {

// The toolkit over the program's resources and one main window on the room page, made once.
struct Env {
    Env() {
        loader.Load();
        loader.SetUiResDir(VK_RESOURCES_DIR);
        if (!loader.LoadApp(nullptr)) return;
        wnd = MainWnd::CreateWnd();
        if (wnd) wnd->ShowLiveRoom("bench");
    }
    SoUILoader loader;
    MainWnd* wnd = nullptr;
};

Env& TheEnv() {
    static Env* env = new Env;  // kept to the end of the process, as the program keeps its main window
    return *env;
}

std::vector<uint8_t> Frame(int w, int h) {
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 / 7);
    return bytes;
}

void BM_DrawVideoFrame(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = w * 9 / 16;
    MainWnd* wnd = TheEnv().wnd;
    if (!wnd) {
        state.SkipWithError("main window not made");
        return;
    }
    const std::vector<uint8_t> frame = Frame(w, h);
    for (auto _ : state) {
        wnd->DrawVideoFrame(1, w, h, frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_DrawVideoFrame)->Arg(1280)->Arg(640);

void BM_PlainCopy(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = w * 9 / 16;
    const std::vector<uint8_t> frame = Frame(w, h);
    std::vector<uint8_t> target(frame.size());
    for (auto _ : state) {
        std::memcpy(target.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_PlainCopy)->Arg(1280)->Arg(640);

// The frame scaled by libyuv alone into a buffer of the big view's size, at the place the view gives it: the
// nearest-pixel scale the view uses, or a copy of the rows when the frame already has the target's size.
void BM_PlainScale(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = w * 9 / 16;
    MainWnd* wnd = TheEnv().wnd;
    BitmapWnd* view = wnd ? wnd->GetBigView() : nullptr;
    if (!view) {
        state.SkipWithError("main window not made");
        return;
    }
    const std::vector<uint8_t> frame = Frame(w, h);
    wnd->DrawVideoFrame(1, w, h, frame.data());  // lays the view out for this frame size
    const toolkit::CSize size = view->GetViewSize();
    const toolkit::CRect dst = view->GetDstRect();
    std::vector<uint8_t> target(static_cast<size_t>(size.cx) * size.cy * 4);
    const int stride = size.cx * 4;
    uint8_t* to = target.data() + static_cast<size_t>(dst.top) * stride + dst.left * 4;
    for (auto _ : state) {
        if (dst.Width() == w && dst.Height() == h) {
            libyuv::ARGBCopy(frame.data(), w * 4, to, stride, w, h);
        } else {
            libyuv::ARGBScale(frame.data(), w * 4, w, h, to, stride, dst.Width(), dst.Height(), libyuv::kFilterNone);
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_PlainScale)->Arg(1280)->Arg(640);

// Unlike work: the draw scales the frame into the view, the copy moves the frame's own bytes; the scaled pair holds
// the goal.
VK_BENCH_RATIO(frames, "DrawVideoFrame against a plain copy", "BM_DrawVideoFrame", "BM_PlainCopy",
               vkbench::kInformation);
VK_BENCH_RATIO(scale, "DrawVideoFrame against libyuv's scale into the view's size", "BM_DrawVideoFrame",
               "BM_PlainScale");

}  // namespace
