// The canvas's per-frame work: a 1280×720 video frame drawn by BitmapWnd::DrawBits into a 500×360 view that fits it
// with bars (argument 0) or cuts it to a 4:3 content area (argument 1), against libyuv's nearest-pixel scaling of the
// same rectangles; a 1920×1080 whiteboard page drawn by BitmapWnd::SetFrame (background, box filter, opaque alpha),
// against libyuv's box scaling alone; and the page as the controller draws it, the library's buffer handed over to
// the post that carries it to the UI thread and then drawn, against the same draw straight from the library's pixels.
#include <benchmark/benchmark.h>
#include <libyuv/scale_argb.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "BenchRatio.h"
#include "UI/BitmapWnd.h"
#include "UI/SoUILoader.h"
#include "toolkit/SHostWnd.h"
#include "whiteboard/WbssCallbacks.h"

namespace {

constexpr int kViewW = 500;
constexpr int kViewH = 360;

// The toolkit over the program's resources and one host window holding a fit and a crop view, made once.
struct Env {
    Env() {
        loader.Load();
        loader.SetUiResDir(VK_RESOURCES_DIR);
        if (!loader.LoadApp(nullptr)) return;
        if (!host.Create(nullptr, 0, 0, 1200, 400)) return;
        fit = MakeView(0, false);
        crop = MakeView(600, true);
    }
    BitmapWnd* MakeView(int left, bool cropping) {
        auto* view = static_cast<BitmapWnd*>(host.InsertChild(std::make_unique<BitmapWnd>()));
        view->Move(toolkit::CRect(left, 0, left + kViewW, kViewH));
        view->Init(cropping, cropping, 4, 3);
        return view;
    }
    SoUILoader loader;
    toolkit::SHostWnd host;
    BitmapWnd* fit = nullptr;
    BitmapWnd* crop = nullptr;
};

Env& TheEnv() {
    static Env* env = new Env;  // kept to the end of the process, as the program keeps its windows
    return *env;
}

std::vector<uint8_t> Frame(int w, int h) {
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 / 7);
    return bytes;
}

void BM_DrawBits(benchmark::State& state) {
    BitmapWnd* view = state.range(0) == 0 ? TheEnv().fit : TheEnv().crop;
    if (!view) {
        state.SkipWithError("view not made");
        return;
    }
    const std::vector<uint8_t> frame = Frame(1280, 720);
    view->ResizeSrc(1280, 720);
    for (auto _ : state) {
        view->DrawBits(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_DrawBits)->Arg(0)->Arg(1);

void BM_PlainScale(benchmark::State& state) {
    BitmapWnd* view = state.range(0) == 0 ? TheEnv().fit : TheEnv().crop;
    if (!view) {
        state.SkipWithError("view not made");
        return;
    }
    view->ResizeSrc(1280, 720);
    const toolkit::CRect src = view->GetSrcRect();
    const toolkit::CRect dst = view->GetDstRect();
    const std::vector<uint8_t> frame = Frame(1280, 720);
    std::vector<uint8_t> canvas(static_cast<size_t>(kViewW) * kViewH * 4);
    for (auto _ : state) {
        libyuv::ARGBScale(frame.data() + static_cast<size_t>(src.top) * 1280 * 4 + src.left * 4, 1280 * 4, src.Width(),
                          src.Height(), canvas.data() + static_cast<size_t>(dst.top) * kViewW * 4 + dst.left * 4,
                          kViewW * 4, dst.Width(), dst.Height(), libyuv::kFilterNone);
        benchmark::DoNotOptimize(canvas.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_PlainScale)->Arg(0)->Arg(1);

void BM_SetFrame(benchmark::State& state) {
    BitmapWnd* view = TheEnv().fit;
    if (!view) {
        state.SkipWithError("view not made");
        return;
    }
    const std::vector<uint8_t> page = Frame(1920, 1080);
    for (auto _ : state) {
        view->SetFrame(1920, 1080, page.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_SetFrame);

void BM_PlainBoxScale(benchmark::State& state) {
    BitmapWnd* view = TheEnv().fit;
    if (!view) {
        state.SkipWithError("view not made");
        return;
    }
    view->ResizeSrc(1920, 1080);
    const toolkit::CRect dst = view->GetDstRect();
    const std::vector<uint8_t> page = Frame(1920, 1080);
    std::vector<uint8_t> canvas(static_cast<size_t>(kViewW) * kViewH * 4);
    for (auto _ : state) {
        libyuv::ARGBScale(page.data(), 1920 * 4, 1920, 1080,
                          canvas.data() + static_cast<size_t>(dst.top) * kViewW * 4 + dst.left * 4, kViewW * 4,
                          dst.Width(), dst.Height(), libyuv::kFilterBox);
        benchmark::DoNotOptimize(canvas.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_PlainBoxScale);

// The controller's road: the buffer the library rendered the page into, handed over to the slot the post reads (a
// shared hold, no copy), taken from it on the UI thread and drawn.
void BM_PostedPage(benchmark::State& state) {
    BitmapWnd* view = TheEnv().fit;
    if (!view) {
        state.SkipWithError("view not made");
        return;
    }
    const std::vector<uint8_t> bytes = Frame(1920, 1080);
    std::shared_ptr<uint8_t[]> buffer(new uint8_t[bytes.size()]);
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    const WbssPage rendered = std::move(buffer);
    std::mutex slotMutex;
    WbssPage slot;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(slotMutex);
            slot = rendered;
        }
        WbssPage drawing;
        {
            std::lock_guard<std::mutex> lock(slotMutex);
            drawing.swap(slot);
        }
        view->SetFrame(1920, 1080, drawing.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PostedPage);

void BM_DirectPage(benchmark::State& state) {
    BitmapWnd* view = TheEnv().fit;
    if (!view) {
        state.SkipWithError("view not made");
        return;
    }
    const std::vector<uint8_t> page = Frame(1920, 1080);
    for (auto _ : state) {
        view->SetFrame(1920, 1080, page.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_DirectPage);

VK_BENCH_RATIO(video, "DrawBits 1280x720 into 500x360 (0 fit, 1 crop) against libyuv", "BM_DrawBits", "BM_PlainScale");
VK_BENCH_RATIO(page, "SetFrame of a 1920x1080 page against libyuv's box scaling", "BM_SetFrame", "BM_PlainBoxScale");
VK_BENCH_RATIO(post, "the page handed over for the post, then drawn, against drawn straight", "BM_PostedPage",
               "BM_DirectPage");

}  // namespace
