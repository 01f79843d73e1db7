// What one viewer costs: the viewer's client (the party program, the client in-process, its windows on the X
// display) in the demo room playing the room's 640 x 480, 15 frames/s stream with its sound from the local nginx,
// against the ffplay program playing the same stream, each for one round of 20 seconds per repetition: the process's
// CPU time per second (`cpu_fraction`) and its resident memory at the end of the round (`rss_MiB`).
//
// What each side does: the client pulls the stream (RTMP), decodes its video and sound, converts each frame to
// 32-bit pixels and draws it, scaled, into the room window's video view on the X display, and plays the sound on the
// sound server; it also keeps its windows, the room's IM group and its timers. ffplay (its window on the same X
// display, drawn with SDL's software renderer) pulls, decodes the video and sound, converts and draws each frame into
// its window and plays the sound: like work, held to 1.3 (CPU) and 2 (memory). `ffplay -nodisp` plays the sound
// alone (without a display ffplay decodes no video at all): its pair is information.
//
// The stream is the anchor's push as the demo room configures it (640 x 480, 15 frames/s, x264 ultrafast at
// 800 kbit/s, AAC 96 kbit/s at 44.1 kHz), pushed by ffmpeg from its test source; the sound goes to a private sound
// server's null sink. The quick run (ctest) plays 3-second rounds; its figures are no measurement.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "BenchRatio.h"
#include "ClassRoom.h"
#include "ProcessFigures.h"
#include "support/ChildProcess.h"
#include "support/PollUntil.h"
#include "support/PulseAudioServer.h"
#include "support/TempDir.h"
#include "support/x11/XvfbDisplay.h"

namespace {

constexpr char kStream[] = "demo-40001";
constexpr int kStartLimitMs = 30000;
constexpr double kKiBPerMiB = 1024.0;

struct Setup {
    vktest::TempDir dir{"class-viewer"};
    std::unique_ptr<vktest::PulseAudioServer> pulse;
    std::unique_ptr<vktest::LessonRun> run;
    vktest::ChildProcess pusher;
    std::chrono::seconds round{20};
    int rounds = 0;
    std::string error;
    bool failed = false;  // a round did not measure: the run fails
};
Setup* g_setup = nullptr;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Fail(benchmark::State& state, const std::string& why) {
    g_setup->failed = true;
    state.SkipWithError(why.c_str());
}

// One round of `pid`: its CPU time per second of the round, and its memory at the end.
bool MeasureRound(benchmark::State& state, pid_t pid) {
    const double before = vkbench::CpuSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(g_setup->round);
    const long kib = vkbench::ResidentKiB(pid);
    if (kib == 0) return false;
    const double used = vkbench::CpuSeconds(pid) - before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(used);
    state.counters["cpu_fraction"] = used / wall;
    state.counters["rss_MiB"] = static_cast<double>(kib) / kKiBPerMiB;
    return true;
}

void BM_ClientPlays(benchmark::State& state) {
    if (!g_setup->error.empty()) {
        state.SkipWithError(g_setup->error.c_str());
        return;
    }
    for (auto _ : state) {
        vktest::LessonRun& run = *g_setup->run;
        const std::string name = "viewer" + std::to_string(++g_setup->rounds);
        vktest::PartyLaunch launch;
        launch.program = "viewer";
        launch.x11 = true;
        launch.environment = {"PULSE_SERVER=" + g_setup->pulse->Address()};
        if (!run.StartParty(name, launch)) {
            Fail(state, run.Error());
            return;
        }
        const std::string failed = vkbench::RunTogether(
            run, {{{name, "login", vkbench::kLoginLimitMs}}, {{name, "enter"}}, {{name, "plays"}}});
        if (!failed.empty()) {
            std::fprintf(stderr, "class_viewer: %s\n%s\n", failed.c_str(), run.Logs().c_str());
            run.EndParty(name);
            Fail(state, failed);
            return;
        }
        const bool measured = MeasureRound(state, run.PartyPid(name));
        run.EndParty(name);
        if (!measured) {
            Fail(state, "the viewer's client ended while it played");
            return;
        }
    }
}
BENCHMARK(BM_ClientPlays)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ffplay on the stream, with or without its window; the round starts once ffplay's status line shows a clock running.
void FfplayPlays(benchmark::State& state, bool display) {
    if (!g_setup->error.empty()) {
        state.SkipWithError(g_setup->error.c_str());
        return;
    }
    for (auto _ : state) {
        const std::string log = g_setup->dir.File("ffplay-" + std::to_string(++g_setup->rounds) + ".log");
        vktest::ChildProcess ffplay;
        vktest::ChildProcess::Launch launch;
        launch.environment = {"DISPLAY=" + vktest::XvfbDisplay::Get()->Name(), "SDL_AUDIODRIVER=pulseaudio",
                              "SDL_RENDER_DRIVER=software", "PULSE_SERVER=" + g_setup->pulse->Address()};
        std::vector<std::string> argv = {"ffplay", "-hide_banner", "-stats"};
        if (!display) argv.push_back("-nodisp");
        argv.push_back(g_setup->run->Nginx().Url(kStream));
        if (!ffplay.Start(argv, log, launch) || !vktest::PollUntil(
                                                    [&] {
                                                        // Its status line once a clock runs: "A-V:" with both, "M-A:"
                                                        // with the sound alone.
                                                        const std::string text = ReadFile(log);
                                                        return text.find("A-V:") != std::string::npos ||
                                                               text.find("M-A:") != std::string::npos;
                                                    },
                                                    kStartLimitMs)) {
            Fail(state, "ffplay did not play: " + ReadFile(log));
            return;
        }
        const bool measured = MeasureRound(state, ffplay.Pid());
        ffplay.Stop(SIGTERM);
        if (!measured) {
            Fail(state, "ffplay ended while it played");
            return;
        }
    }
}
void BM_FfplayShows(benchmark::State& state) { FfplayPlays(state, true); }
void BM_FfplaySoundOnly(benchmark::State& state) { FfplayPlays(state, false); }
BENCHMARK(BM_FfplayShows)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfplaySoundOnly)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The round's time is the player's CPU time in it: information beside its share of a core.
constexpr double kCpuGoal = 1.3;
constexpr double kMemoryGoal = 2;
VK_BENCH_RATIO(shows, "one viewer playing 640x480 15 fps vs ffplay", "BM_ClientPlays", "BM_FfplayShows",
               vkbench::kInformation, {{"cpu_fraction", kCpuGoal}, {"rss_MiB", kMemoryGoal}});
VK_BENCH_RATIO(sound, "one viewer playing 640x480 15 fps vs ffplay -nodisp (sound only)", "BM_ClientPlays",
               "BM_FfplaySoundOnly", vkbench::kInformation,
               {{"cpu_fraction", vkbench::kInformation}, {"rss_MiB", vkbench::kInformation}});

// The sound server, the lesson's servers and the room's stream; empty, or why not.
std::string StartClass(Setup& setup) {
    setup.pulse = std::make_unique<vktest::PulseAudioServer>();
    if (!setup.pulse->Ok()) return "no sound server: " + setup.pulse->Log();
    if (setup.pulse->AddNullSink("bench_speaker", "Speakers") < 0 ||
        !setup.pulse->Command({"set-default-sink", "bench_speaker"})) {
        return "no null sink: " + setup.pulse->Log();
    }
    setup.run = std::make_unique<vktest::LessonRun>(24 * 3600 * 1000);
    vktest::LessonRun& run = *setup.run;
    if (!run.StartServers(nullptr)) return run.Error();
    const bool pushing = setup.pusher.Start({"ffmpeg",
                                             "-hide_banner",
                                             "-loglevel",
                                             "error",
                                             "-re",
                                             "-f",
                                             "lavfi",
                                             "-i",
                                             "testsrc=size=640x480:rate=15",
                                             "-re",
                                             "-f",
                                             "lavfi",
                                             "-i",
                                             "sine=frequency=440:sample_rate=44100",
                                             "-c:v",
                                             "libx264",
                                             "-preset",
                                             "ultrafast",
                                             "-b:v",
                                             "800k",
                                             "-g",
                                             "15",
                                             "-pix_fmt",
                                             "yuv420p",
                                             "-c:a",
                                             "aac",
                                             "-b:a",
                                             "96k",
                                             "-ac",
                                             "2",
                                             "-f",
                                             "flv",
                                             run.Nginx().Url(kStream)},
                                            setup.dir.File("pusher.log"));
    if (!pushing) return "ffmpeg did not start";
    if (run.ProbeStream(kStartLimitMs).size() < 2)
        return "the room's stream is not there: " + ReadFile(setup.dir.File("pusher.log"));
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    Setup setup;
    if (vkbench::IsQuickRun(argc, argv)) setup.round = std::chrono::seconds(3);
    g_setup = &setup;
    setup.error = StartClass(setup);
    if (!setup.error.empty()) std::fprintf(stderr, "class_viewer: %s\n", setup.error.c_str());
    const int code = vkbench::RunBenchmarks(argc, argv);
    setup.pusher.Stop(SIGINT);
    g_setup = nullptr;
    return setup.error.empty() && !setup.failed ? code : 1;
}
