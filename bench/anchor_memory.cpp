// The anchor's resident memory while on air: the lesson's servers, the anchor's client (the party program, the
// client in-process) logged in, in the demo room and on air on the core road, one viewer watching; the anchor's
// resident memory read every few seconds for ten minutes. Memory that the client needs comes in the first minute
// (the push's buffers, the encoder's frames, the viewer's arrival); after it the memory must stay flat: its growth
// from the end of the first minute to the end of the round is held to 2 MiB. The quick run (ctest) stays on air for
// 20 seconds and counts from its fifth; its figures are no measurement.
//
// Figures (counters of BM_AnchorOnAir): rss_first_minute_MiB and rss_end_MiB, the memory at the end of the first
// minute and of the round; growth_MiB, their difference; growth_MiB_per_min, the slope of the readings after the
// first minute (least squares).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "ClassRoom.h"
#include "ProcessFigures.h"

namespace {

struct Round {
    std::chrono::seconds settle{60};
    std::chrono::seconds length{600};
    std::chrono::seconds every{5};
};

Round g_round;
vktest::LessonRun* g_run = nullptr;
std::string g_error;

constexpr double kKiBPerMiB = 1024.0;

// The slope of (minutes, MiB) readings by least squares, in MiB per minute.
double Slope(const std::vector<std::pair<double, double>>& readings) {
    const double n = static_cast<double>(readings.size());
    if (n < 2) return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : readings) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

void BM_AnchorOnAir(benchmark::State& state) {
    if (!g_error.empty()) {
        state.SkipWithError(g_error.c_str());
        return;
    }
    const pid_t anchor = g_run->PartyPid("anchor");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::pair<double, double>> after;  // (minutes since the start, MiB) past the settling
        double first = 0;
        double last = 0;
        for (auto next = start; next <= start + g_round.length; next += g_round.every) {
            std::this_thread::sleep_until(next);
            const long kib = vkbench::ResidentKiB(anchor);
            if (kib == 0) {
                state.SkipWithError("the anchor's client ended while on air");
                return;
            }
            const double mib = static_cast<double>(kib) / kKiBPerMiB;
            const double minutes = std::chrono::duration<double>(next - start).count() / 60.0;
            std::printf("[anchor_memory] %.2f min: %.1f MiB\n", minutes, mib);
            if (next - start < g_round.settle) continue;
            if (after.empty()) first = mib;
            after.emplace_back(minutes, mib);
            last = mib;
        }
        std::fflush(stdout);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["rss_first_minute_MiB"] = first;
        state.counters["rss_end_MiB"] = last;
        state.counters["growth_MiB"] = last - first;
        state.counters["growth_MiB_per_min"] = Slope(after);
    }
}
BENCHMARK(BM_AnchorOnAir)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

constexpr double kMostGrowthMiB = 2;
VK_BENCH_FIGURE(first, "anchor on air", "BM_AnchorOnAir", "rss_first_minute_MiB");
VK_BENCH_FIGURE(end, "anchor on air", "BM_AnchorOnAir", "rss_end_MiB");
VK_BENCH_FIGURE(growth, "anchor on air", "BM_AnchorOnAir", "growth_MiB", kMostGrowthMiB);
VK_BENCH_FIGURE(slope, "anchor on air", "BM_AnchorOnAir", "growth_MiB_per_min");

// The servers, the anchor on air and the viewer watching; empty, or why not.
std::string StartClass(vktest::LessonRun& run) {
    if (!run.StartServers(nullptr)) return run.Error();
    if (!run.StartParty("anchor") || !run.StartParty("viewer")) return run.Error();
    return vkbench::RunTogether(
        run, {{{"anchor", "login", vkbench::kLoginLimitMs}, {"viewer", "login", vkbench::kLoginLimitMs}},
              {{"anchor", "enter"}},
              {{"anchor", "onair", vkbench::kOnAirLimitMs}},
              {{"viewer", "enter"}},
              {{"viewer", "plays"}}});
}

}  // namespace

int main(int argc, char** argv) {
    if (vkbench::IsQuickRun(argc, argv)) g_round = Round{std::chrono::seconds(5), std::chrono::seconds(20)};
    // The class's start and the round, with room to spare.
    const auto limit = std::chrono::milliseconds(240000) + g_round.length;
    vktest::LessonRun run(static_cast<int>(limit.count()));
    g_run = &run;
    g_error = StartClass(run);
    if (!g_error.empty()) std::fprintf(stderr, "anchor_memory: %s\n%s\n", g_error.c_str(), run.Logs().c_str());
    const int code = vkbench::RunBenchmarks(argc, argv);
    g_run = nullptr;
    return g_error.empty() ? code : 1;
}
