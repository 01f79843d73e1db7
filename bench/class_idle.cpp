// What an idle client costs: the viewer's client (the party program, the client in-process, its windows on the X
// display) logged in and left on the live list, then in the demo room with nothing playing (no anchor on air): the
// CPU time of its threads per second of a 20-second round, in percent of one core (`cpu_percent`, held to at most
// 0.5), and how often per second its threads wake up (`wakeups_per_s`: their voluntary context switches, each a wait
// that something ended; information). Each state is measured after 10 seconds of settling. The quick run (ctest)
// settles for 1 second and measures 2; its figures are no measurement.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "BenchRatio.h"
#include "ClassRoom.h"
#include "ProcessFigures.h"

namespace {

constexpr char kViewer[] = "viewer";

struct Setup {
    std::unique_ptr<vktest::LessonRun> run;
    std::chrono::seconds settle{10};
    std::chrono::seconds round{20};
    bool inRoom = false;
    std::string error;
    bool failed = false;  // a round did not measure: the run fails
};
Setup* g_setup = nullptr;

void Fail(benchmark::State& state, const std::string& why) {
    g_setup->failed = true;
    state.SkipWithError(why.c_str());
}

void MeasureIdle(benchmark::State& state) {
    const pid_t pid = g_setup->run->PartyPid(kViewer);
    for (auto _ : state) {
        std::this_thread::sleep_for(g_setup->settle);
        const vkbench::ThreadFigures before = vkbench::Threads(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(g_setup->round);
        const vkbench::ThreadFigures after = vkbench::Threads(pid);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (vkbench::ResidentKiB(pid) == 0) {
            Fail(state, "the viewer's client ended");
            return;
        }
        state.SetIterationTime(after.cpuSeconds - before.cpuSeconds);
        state.counters["cpu_percent"] = 100.0 * (after.cpuSeconds - before.cpuSeconds) / wall;
        state.counters["wakeups_per_s"] = static_cast<double>(after.waits - before.waits) / wall;
    }
}

void BM_IdleOnLiveList(benchmark::State& state) {
    if (!g_setup->error.empty()) {
        state.SkipWithError(g_setup->error.c_str());
        return;
    }
    if (g_setup->inRoom) {
        Fail(state, "the viewer is in the room already");
        return;
    }
    MeasureIdle(state);
}
BENCHMARK(BM_IdleOnLiveList)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdleInRoom(benchmark::State& state) {
    if (!g_setup->error.empty()) {
        state.SkipWithError(g_setup->error.c_str());
        return;
    }
    if (!g_setup->inRoom) {
        const std::string answer = g_setup->run->Ask(kViewer, "enter");
        if (answer != "ok enter") {
            Fail(state, "the viewer did not enter the room: " + answer);
            return;
        }
        g_setup->inRoom = true;
    }
    MeasureIdle(state);
}
BENCHMARK(BM_IdleInRoom)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr double kMostCpuPercent = 0.5;
VK_BENCH_FIGURE(listCpu, "idle on the live list", "BM_IdleOnLiveList", "cpu_percent", kMostCpuPercent);
VK_BENCH_FIGURE(listWakeups, "idle on the live list", "BM_IdleOnLiveList", "wakeups_per_s");
VK_BENCH_FIGURE(roomCpu, "idle in a room, nothing playing", "BM_IdleInRoom", "cpu_percent", kMostCpuPercent);
VK_BENCH_FIGURE(roomWakeups, "idle in a room, nothing playing", "BM_IdleInRoom", "wakeups_per_s");

// The lesson's servers (the room without streams) and the viewer logged in; empty, or why not.
std::string StartClass(Setup& setup) {
    setup.run = std::make_unique<vktest::LessonRun>(24 * 3600 * 1000);
    vktest::LessonRun& run = *setup.run;
    if (!run.StartServers(vkbench::RoomWithoutStreams)) return run.Error();
    vktest::PartyLaunch launch;
    launch.program = "viewer";
    launch.x11 = true;
    if (!run.StartParty(kViewer, launch)) return run.Error();
    const std::string answer = run.Ask(kViewer, "login", vkbench::kLoginLimitMs);
    return answer == "ok login" ? std::string() : "the viewer did not log in: " + answer + "\n" + run.Logs();
}

}  // namespace

int main(int argc, char** argv) {
    Setup setup;
    if (vkbench::IsQuickRun(argc, argv)) {
        setup.settle = std::chrono::seconds(1);
        setup.round = std::chrono::seconds(2);
    }
    g_setup = &setup;
    setup.error = StartClass(setup);
    if (!setup.error.empty()) std::fprintf(stderr, "class_idle: %s\n", setup.error.c_str());
    const int code = vkbench::RunBenchmarks(argc, argv);
    g_setup = nullptr;
    return setup.error.empty() && !setup.failed ? code : 1;
}
