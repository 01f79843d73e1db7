// CPU time per second of a pulled 1280 x 720, 30 frames/s stream ("cpu_fraction", and the manual time of each round):
// the SDK's CDN road (the player library's decoding, the SDK's frame function and the ARGB delivery to an empty client
// callback) against the player layer alone, its frames dropped at its callback. The ffmpeg program publishes a test
// pattern to the nginx RTMP fixture for the whole run; the quick run uses 320 x 180 and short rounds.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "BenchRatio.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "player/PlayerSDK.h"
#include "support/ChildProcess.h"
#include "support/RtmpServer.h"

namespace {

using namespace NS_VelkanliveSdk;

constexpr char kStream[] = "bench";
constexpr int kFirstFrameWaitSeconds = 20;

struct Setup {
    vktest::RtmpServer server;
    vktest::ChildProcess publisher;
    std::string size = "1280x720";
    std::chrono::milliseconds round{1000};
};
Setup* g_setup = nullptr;

std::atomic<int> g_frames{0};

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void EmptyCallback(const char*, const char*, VideoFrame* frame, void*) {
    benchmark::DoNotOptimize(frame);
    g_frames.fetch_add(1, std::memory_order_relaxed);
}

void DropFrame(bool isVideo, const void* frame, void*) {
    benchmark::DoNotOptimize(frame);
    if (isVideo) g_frames.fetch_add(1, std::memory_order_relaxed);
}

bool WaitForFrames() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kFirstFrameWaitSeconds);
    while (g_frames.load() < 3) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Rounds of one wall-clock period each; the manual time of a round is the process's CPU time in it.
void Measure(benchmark::State& state) {
    int frames = 0;
    double cpu = 0.0;
    double wall = 0.0;
    for (auto _ : state) {
        const int framesBefore = g_frames.load();
        const double cpuBefore = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(g_setup->round);
        const double used = CpuSeconds() - cpuBefore;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += used;
        frames += g_frames.load() - framesBefore;
        state.SetIterationTime(used);
    }
    state.counters["cpu_fraction"] = wall > 0 ? cpu / wall : 0.0;
    state.counters["fps"] = wall > 0 ? frames / wall : 0.0;
}

void BM_SdkPull(benchmark::State& state) {
    PushStreamInfo record;
    record.sn = kStream;
    record.uid = "bench";
    record.sid = 1;
    record.st = 3001;
    record.t = 1;
    // The address's "rtmp." host label is the user part of the fixture's address.
    record.dn = "@127.0.0.1:" + std::to_string(g_setup->server.Port());
    record.can = "live";
    LiveRequest::getInstance()->streamInfoAdd(record);
    VelkanLiveSDK* sdk = VelkanLiveSDK::getInstance();
    g_frames = 0;
    sdk->SetPlayVideoCallback(kStream, VIDEO_FORMAT_ARGB32, &EmptyCallback, nullptr);
    if (sdk->StartPullStream(kStream, LIVE_STREAM_TC_ORIGINAL) != 0 || !WaitForFrames()) {
        state.SkipWithError("the stream did not play");
    } else {
        Measure(state);
    }
    sdk->StopPullStream(kStream);
    LiveRequest::getInstance()->streamInfoClear();
}
BENCHMARK(BM_SdkPull)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlayerPull(benchmark::State& state) {
    g_frames = 0;
    playersdk::PlayerSDK player;
    player.SetCallback(&DropFrame, nullptr, false, 0);
    player.SetTimeout(20000);
    if (player.Attach(g_setup->server.Url(kStream), nullptr, 0) != 0 || player.Play() != 0 || !WaitForFrames()) {
        state.SkipWithError("the stream did not play");
    } else {
        Measure(state);
    }
    player.Stop();
}
BENCHMARK(BM_PlayerPull)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

VK_BENCH_RATIO(pull, "pulled stream to the client vs the player alone", "BM_SdkPull", "BM_PlayerPull",
               vkbench::kLikeForLikeGoal, {"cpu_fraction"});

}  // namespace

int main(int argc, char** argv) {
    Setup setup;
    g_setup = &setup;
    if (vkbench::IsQuickRun(argc, argv)) {
        setup.size = "320x180";
        setup.round = std::chrono::milliseconds(200);
    }
    if (!setup.server.Ok()) {
        fprintf(stderr, "nginx did not start: %s\n", setup.server.Log().c_str());
        return 1;
    }
    if (!setup.publisher.Start({"ffmpeg",
                                "-hide_banner",
                                "-loglevel",
                                "error",
                                "-re",
                                "-f",
                                "lavfi",
                                "-i",
                                "testsrc=size=" + setup.size + ":rate=30",
                                "-c:v",
                                "libx264",
                                "-preset",
                                "ultrafast",
                                "-tune",
                                "zerolatency",
                                "-g",
                                "30",
                                "-pix_fmt",
                                "yuv420p",
                                "-f",
                                "flv",
                                setup.server.Url(kStream)})) {
        fprintf(stderr, "ffmpeg did not start\n");
        return 1;
    }
    const int code = vkbench::RunBenchmarks(argc, argv);
    setup.publisher.Stop(SIGKILL);
    return code;
}
