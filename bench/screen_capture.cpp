// Screen capture on the X display the environment names ($DISPLAY, 1920x1080 under scripts/test): one monitor tick of
// the "monitor_capture" source from 1920x1080 into 1280x720 with the plain and the MIT-SHM copy, and libyuv's box
// filter against its bilinear filter for the same scale. Without a display every benchmark skips with a message.
#include <benchmark/benchmark.h>
#include <libyuv/scale_argb.h>

#include <vector>

#include "BenchRatio.h"
#include "common/ObsSource.h"
#include "module/win-capture/monitor-capture.h"
#include "win/Display.h"
#include "x11capture/XCapture.h"

namespace {

constexpr char kNoDisplay[] = "no X display: set DISPLAY to a 1920x1080 server";

VK_BENCH_RATIO(copy, "monitor tick, MIT-SHM against plain copy", "BM_TickShm", "BM_TickPlain");
// Unlike work: two filters of different reach, shown for information.
VK_BENCH_RATIO(scale, "1920x1080 to 1280x720, box against bilinear", "BM_ScaleBox", "BM_ScaleBilinear",
               vkbench::kInformation);

void Tick(benchmark::State& state, bool shm) {
    if (!win::OpenXDisplay("")) {
        state.SkipWithError(kNoDisplay);
        return;
    }
    x11capture::XCapture* server = x11capture::XCapture::Instance();
    if (shm && !server->HasShm()) {
        state.SkipWithError("the X server has no MIT-SHM");
        return;
    }
    server->SetUseShm(shm);
    const obs_func::obs_source_info info = win_capture::MonitorCaptureInfo();
    obs_func::obs_source source;
    source.show_refs = 1;  // showing, as the engine's view keeps it
    obs_data_t* settings = obs_data_create();
    obs_data_set_int(settings, "scalewidth", 1280);
    obs_data_set_int(settings, "scaleheight", 720);
    obs_data_set_bool(settings, "capture_cursor", false);
    void* data = info.create(settings, &source);
    obs_data_release(settings);
    for (auto _ : state) info.video_tick(data, 0.04f);
    info.destroy(data);
    server->SetUseShm(true);
}

void BM_TickShm(benchmark::State& state) { Tick(state, true); }
void BM_TickPlain(benchmark::State& state) { Tick(state, false); }

void Scale(benchmark::State& state, libyuv::FilterMode filter) {
    std::vector<uint32_t> source(1920 * 1080, 0x00336699);
    std::vector<uint32_t> target(1280 * 720);
    for (auto _ : state) {
        libyuv::ARGBScale(reinterpret_cast<const uint8_t*>(source.data()), 1920 * 4, 1920, 1080,
                          reinterpret_cast<uint8_t*>(target.data()), 1280 * 4, 1280, 720, filter);
        benchmark::DoNotOptimize(target.data());
    }
}

void BM_ScaleBox(benchmark::State& state) { Scale(state, libyuv::kFilterBox); }
void BM_ScaleBilinear(benchmark::State& state) { Scale(state, libyuv::kFilterBilinear); }

BENCHMARK(BM_TickShm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleBilinear)->Unit(benchmark::kMillisecond);

}  // namespace
