// CPU time per second and resident memory of a 1280 x 720, 30 frames/s push (x264 veryfast, CBR 1500 kbit/s, AAC 128
// kbit/s) through the engine's door, against the ffmpeg program pushing the same clip and tone with the same x264
// options, both to the nginx RTMP fixture in the same run. The clip is made once by ffmpeg's test source and replayed
// into the engine by the synthetic camera; the synthetic microphone plays the same 1 kHz tone as ffmpeg's sine source.
// Each side pushes from a process of its own (the engine in a child of this program, as the client runs it) for one
// 20-second round per repetition (scripts/bench runs five, interleaved); both are measured from /proc. After the run
// the x264 option strings of the two recordings (x264's own SEI unit) and their AAC settings (object type, sample rate,
// channels, and the audio's data rate within 10 percent) are compared: any difference fails the run, so the ratio
// compares like with like. The quick run pushes 320 x 180 in short rounds. Without an X display or nginx the program
// says so and skips.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "BenchRatio.h"
#include "ProcessFigures.h"
#include "avmanager/AVManager.h"
#include "common/EngineFormats.h"
#include "common/SyntheticDevices.h"
#include "common/TestPatternSource.h"
#include "common/ToneSource.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/avmanager/SyntheticKinds.h"
#include "livecontrol/LiveControlImpl.h"
#include "livemanager/LiveManager.h"
#include "module/obs-libfdk/LibFdkAac.h"
#include "module/obs-x264/ObsX264.h"
#include "support/ChildProcess.h"
#include "support/FlvTagReader.h"
#include "support/GlDrivers.h"
#include "support/RtmpServer.h"
#include "support/TempDir.h"

namespace {

constexpr char kEngineStream[] = "engine";
constexpr char kCliStream[] = "cli";
constexpr int kCameraPush = 3;
constexpr int kFps = 30;
constexpr int kVideoKbps = 1500;
constexpr int kAudioKbps = 128;
constexpr int kKeyframeSeconds = 2;
constexpr uint32_t kToneHz = 1000;
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr char kX264Marker[] = "x264 - core";
// The engine's encoder settings that x264's presets leave otherwise, given to the ffmpeg program too: no lookahead
// (nor its macroblock tree), filler data for a constant rate.
constexpr char kEngineX264Params[] = "rc-lookahead=0:sync-lookahead=0:mbtree=0:filler=1";
constexpr double kAudioRateTolerance = 0.10;

struct Setup {
    std::string program;  // this program, which runs the engine's side as a child
    vktest::RtmpServer server;
    vktest::TempDir dir{"push-bench"};
    std::string clip;
    int width = 1280;
    int height = 720;
    std::chrono::milliseconds round{20000};
};
Setup* g_setup = nullptr;

// Rounds of one wall-clock period each; the manual time of a round is the pusher's CPU time in it.
template <typename Cpu>
void Measure(benchmark::State& state, Cpu cpuSeconds) {
    double cpu = 0.0;
    double wall = 0.0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(g_setup->round);
        const double used = cpuSeconds() - before;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += used;
        state.SetIterationTime(used);
    }
    state.counters["cpu_fraction"] = wall > 0 ? cpu / wall : 0.0;
}

// Waits (real time) until nginx has recorded that much of a stream; it tells nothing when data arrives.
bool WaitRecorded(const std::string& stream, std::streamoff bytes) {
    const auto limit = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < limit) {
        std::ifstream file(g_setup->server.RecordingPath(stream), std::ios::binary | std::ios::ate);
        if (file && file.tellg() >= bytes) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class ConnectAnswer {
public:
    void Record(int code) {
        std::lock_guard<std::mutex> hold(lock_);
        if (!code_) code_ = code;
        changed_.notify_all();
    }
    std::optional<int> Wait() {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, kStartLimit, [&] { return code_.has_value(); });
        return code_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::optional<int> code_;
};

// The engine's side in a process of its own, as the client runs it and as the ffmpeg program runs: started by the
// benchmark as this program with kEngineChildFlag, width, height, the clip and the push URL; it prints
// kEngineChildReady once the push is connected (else a line saying why) and pushes until its standard input ends.
constexpr char kEngineChildFlag[] = "--vk_engine_child";
constexpr char kEngineChildReady[] = "engine pushing";

int EngineChild(int width, int height, const std::string& clip, const std::string& url) {
    vktest::KeepGlDriversLoaded();
    onair_test::ScopedConfigHome home;
    onair_test::SyntheticKinds kinds;
    onair_modules::ObsX264::Install();
    onair_modules::LibFdkAac::Install();
    obs_func::TestPatternSource::SetFormat(
        {static_cast<uint32_t>(width), static_cast<uint32_t>(height), kFps, obs_func::kEngineFormatI420});
    obs_func::TestPatternSource::SetClip(clip);
    obs_func::ToneSource::SetTone({kToneHz, 0.5, 480});
    const std::string camera = obs_func::SyntheticDevices::PlugCamera("Bench Camera", "/dev/video0");
    const std::string mic =
        obs_func::SyntheticDevices::PlugAudio(obs_func::SyntheticDeviceKind::Microphone, "Bench Mic", "{bench-mic}");

    NS_VelkanliveSdk::AV_PARMS params;
    params.camera.fps = params.superDefinition.fps1 = std::to_string(kFps);
    params.camera.outputwidth = params.superDefinition.outputwidth1 = std::to_string(width);
    params.camera.outputheight = params.superDefinition.outputheight1 = std::to_string(height);
    params.camera.videorate = params.superDefinition.videorate1 = std::to_string(kVideoKbps);
    params.camera.ratecontrol = "CBR";
    params.camera.keyinsec = std::to_string(kKeyframeSeconds);
    params.camera.presetcpu = "veryfast";
    params.camera.audiobitrate = std::to_string(kAudioKbps);

    auto devices = std::make_shared<avmanager::AVManager>();
    auto streams = std::make_shared<livemanager::LiveManager>();
    NS_VelkanliveSdk::LiveControlImpl engine(devices, streams);
    ConnectAnswer answer;
    int code = 0;
    if (!engine.Init(&params) || engine.openCamera(camera.c_str()) != 0 || engine.openMic(mic.c_str()) != 0) {
        std::printf("the engine or its devices did not start\n");
        code = 1;
    } else if (engine.startPush(kCameraPush, url.c_str(), [&answer](int c, const char*) { answer.Record(c); }) != 0 ||
               answer.Wait() != 0) {
        std::printf("the engine's push did not connect\n");
        code = 1;
    } else {
        std::printf("%s\n", kEngineChildReady);
        std::fflush(stdout);
        for (char c; std::fread(&c, 1, 1, stdin) == 1;) {
        }
    }
    std::fflush(stdout);
    engine.stopPush(kCameraPush, "");
    engine.UnInit();
    obs_func::ToneSource::SetTone({});
    return code;
}

// What a child process wrote to its log so far.
std::string LogText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void BM_EnginePush(benchmark::State& state) {
    const std::string log = g_setup->dir.File("engine.log");
    vktest::ChildProcess engine;
    vktest::ChildProcess::Launch launch;
    launch.inputPipe = true;
    const bool started = engine.Start(
        {g_setup->program, kEngineChildFlag, std::to_string(g_setup->width), std::to_string(g_setup->height),
         g_setup->clip, g_setup->server.AppUrl("rec") + "/" + kEngineStream},
        log, launch);
    if (!started || !WaitRecorded(kEngineStream, 64 * 1024) ||
        LogText(log).find(kEngineChildReady) == std::string::npos) {
        state.SkipWithError(("the engine's push did not start: " + LogText(log)).c_str());
    } else {
        const pid_t pid = engine.Pid();
        Measure(state, [pid] { return vkbench::CpuSeconds(pid); });
        state.counters["rss_MiB"] = static_cast<double>(vkbench::ResidentKiB(pid)) / 1024.0;
    }
    engine.CloseInput();  // the child stops its push and ends
    if (engine.Wait(30000) < 0) engine.Stop(SIGKILL);
}
BENCHMARK(BM_EnginePush)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CliPush(benchmark::State& state) {
    const std::string size = std::to_string(g_setup->width) + "x" + std::to_string(g_setup->height);
    const std::string kbps = std::to_string(kVideoKbps) + "k";
    vktest::ChildProcess ffmpeg;
    // The engine's x264 settings: preset veryfast, the baseline profile, CBR (bitrate = maximum = buffer) with filler
    // data and no lookahead, a key frame every two seconds; AAC stereo at 44.1 kHz.
    const bool started = ffmpeg.Start({"ffmpeg",
                                       "-hide_banner",
                                       "-loglevel",
                                       "error",
                                       "-re",
                                       "-stream_loop",
                                       "-1",
                                       "-f",
                                       "rawvideo",
                                       "-pix_fmt",
                                       "yuv420p",
                                       "-s",
                                       size,
                                       "-framerate",
                                       "30",
                                       "-i",
                                       g_setup->clip,
                                       "-re",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       "sine=frequency=1000:sample_rate=48000",
                                       "-ac",
                                       "2",
                                       "-c:v",
                                       "libx264",
                                       "-preset",
                                       "veryfast",
                                       "-profile:v",
                                       "baseline",
                                       "-b:v",
                                       kbps,
                                       "-maxrate",
                                       kbps,
                                       "-bufsize",
                                       kbps,
                                       "-g",
                                       std::to_string(kFps * kKeyframeSeconds),
                                       "-x264-params",
                                       kEngineX264Params,
                                       "-c:a",
                                       "aac",
                                       "-b:a",
                                       std::to_string(kAudioKbps) + "k",
                                       "-ar",
                                       "44100",
                                       "-f",
                                       "flv",
                                       g_setup->server.AppUrl("rec") + "/" + kCliStream},
                                      g_setup->dir.File("ffmpeg.log"));
    if (!started || !WaitRecorded(kCliStream, 64 * 1024)) {
        state.SkipWithError("ffmpeg's push did not start");
    } else {
        const pid_t pid = ffmpeg.Pid();
        Measure(state, [pid] { return vkbench::CpuSeconds(pid); });
        state.counters["rss_MiB"] = static_cast<double>(vkbench::ResidentKiB(pid)) / 1024.0;
    }
    ffmpeg.Stop(SIGINT);  // ffmpeg ends its stream cleanly on an interrupt
}
BENCHMARK(BM_CliPush)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The round's time is the pusher's CPU time in it: information beside its share of a core, which holds the goal.
constexpr double kCpuGoal = 1.05;
constexpr double kMemoryGoal = 1.2;
VK_BENCH_RATIO(push, "720p30 push through the engine vs the ffmpeg program", "BM_EnginePush", "BM_CliPush",
               vkbench::kInformation, {{"cpu_fraction", kCpuGoal}, {"rss_MiB", kMemoryGoal}});

// The option string x264 wrote into a recording ("cabac=1 ref=2 ..."), or nothing.
std::optional<std::string> X264Options(const std::string& stream) {
    const std::vector<uint8_t> bytes = vktest::FlvTagReader::FileBytes(g_setup->server.RecordingPath(stream));
    const std::string text(bytes.begin(), bytes.end());
    const size_t marker = text.find(kX264Marker);
    if (marker == std::string::npos) return std::nullopt;
    const size_t options = text.find("options: ", marker);
    const size_t end = text.find('\0', marker);
    if (options == std::string::npos || options > end) return std::nullopt;
    return text.substr(options + 9, end - options - 9);
}

// Every option, by name.
std::map<std::string, std::string> EncodingOptions(const std::string& text) {
    std::map<std::string, std::string> options;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        const size_t eq = word.find('=');
        options[word.substr(0, eq)] = eq == std::string::npos ? "" : word.substr(eq + 1);
    }
    return options;
}

// A recording's AAC settings: from its sequence header (AudioSpecificConfig) and the data rate of its frames.
struct AudioSettings {
    int objectType = -1;
    int rateIndex = -1;
    int channels = -1;
    double kbps = 0;
};

std::optional<AudioSettings> AudioOf(const std::string& stream) {
    const std::vector<vktest::FlvTag> tags =
        vktest::FlvTagReader::ParseWhole(vktest::FlvTagReader::FileBytes(g_setup->server.RecordingPath(stream)));
    constexpr uint8_t kAudioTag = 8;
    constexpr int kAac = 10;
    AudioSettings settings;
    uint64_t bytes = 0;
    std::optional<uint32_t> first;
    uint32_t last = 0;
    for (const vktest::FlvTag& tag : tags) {
        if (tag.type != kAudioTag || tag.payload.size() < 2 || (tag.payload[0] >> 4) != kAac) continue;
        if (tag.payload[1] == 0 && tag.payload.size() >= 4) {
            settings.objectType = tag.payload[2] >> 3;
            settings.rateIndex = ((tag.payload[2] & 0x07) << 1) | (tag.payload[3] >> 7);
            settings.channels = (tag.payload[3] >> 3) & 0x0f;
            continue;
        }
        bytes += tag.payload.size() - 2;
        if (!first) first = tag.timeMs;
        last = tag.timeMs;
    }
    if (settings.objectType < 0 || !first || last <= *first) return std::nullopt;
    settings.kbps = static_cast<double>(bytes) * 8.0 / static_cast<double>(last - *first);
    return settings;
}

// Whether the two recordings' AAC settings agree; prints both.
bool SameAudioSettings() {
    const std::optional<AudioSettings> engine = AudioOf(kEngineStream);
    const std::optional<AudioSettings> cli = AudioOf(kCliStream);
    if (!engine || !cli) {
        std::printf("AAC settings: not found in the %s recording\n", !engine ? "engine's" : "ffmpeg program's");
        return false;
    }
    for (const auto& [who, a] : {std::pair{"engine", *engine}, std::pair{"ffmpeg", *cli}}) {
        std::printf("AAC settings, %s: object type %d, sample rate index %d, channels %d, %.1f kbit/s\n", who,
                    a.objectType, a.rateIndex, a.channels, a.kbps);
    }
    const bool same = engine->objectType == cli->objectType && engine->rateIndex == cli->rateIndex &&
                      engine->channels == cli->channels &&
                      std::abs(engine->kbps - cli->kbps) <= kAudioRateTolerance * cli->kbps;
    if (!same) std::printf("AAC settings differ\n");
    return same;
}

// Whether the two recordings' x264 options all agree and their AAC settings too; prints both and what differs. A
// run of one side only (a benchmark filter) compares nothing.
bool SameEncoderOptions() {
    for (const char* stream : {kEngineStream, kCliStream}) {
        if (!std::ifstream(g_setup->server.RecordingPath(stream))) {
            std::printf("x264 options: not compared, no recording of the %s push\n", stream);
            return true;
        }
    }
    const std::optional<std::string> engine = X264Options(kEngineStream);
    const std::optional<std::string> cli = X264Options(kCliStream);
    if (!engine || !cli) {
        std::printf("x264 options: not found in the %s recording\n", !engine ? "engine's" : "ffmpeg program's");
        return false;
    }
    std::printf("x264 options, engine: %s\nx264 options, ffmpeg: %s\n", engine->c_str(), cli->c_str());
    const auto ours = EncodingOptions(*engine);
    const auto theirs = EncodingOptions(*cli);
    bool same = true;
    for (const auto& [key, value] : ours) {
        auto it = theirs.find(key);
        if (it != theirs.end() && it->second == value) continue;
        std::printf("x264 option %s differs: engine %s, ffmpeg %s\n", key.c_str(), value.c_str(),
                    it != theirs.end() ? it->second.c_str() : "(none)");
        same = false;
    }
    for (const auto& [key, value] : theirs) {
        if (ours.count(key) != 0) continue;
        std::printf("x264 option %s differs: engine (none), ffmpeg %s\n", key.c_str(), value.c_str());
        same = false;
    }
    return SameAudioSettings() && same;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == kEngineChildFlag) {
        return EngineChild(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5]);
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::printf("push_720p30: skipped, no X display (set DISPLAY; scripts/test starts Xvfb)\n");
        return 0;
    }
    Setup setup;
    g_setup = &setup;
    setup.program = std::filesystem::read_symlink("/proc/self/exe").string();
    if (!setup.server.Ok()) {
        std::printf("push_720p30: skipped, the nginx RTMP fixture did not start: %s\n", setup.server.Log().c_str());
        return 0;
    }
    if (vkbench::IsQuickRun(argc, argv)) {
        setup.width = 320;
        setup.height = 180;
        setup.round = std::chrono::milliseconds(200);
    }
    // One second of ffmpeg's test pattern, replayed by both pushers.
    setup.clip = setup.dir.File("clip.yuv");
    const std::string size = std::to_string(setup.width) + "x" + std::to_string(setup.height);
    if (vktest::ChildProcess::Run(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=30", "-t", "1",
             "-pix_fmt", "yuv420p", "-f", "rawvideo", setup.clip},
            setup.dir.File("clip.log")) != 0) {
        std::fprintf(stderr, "ffmpeg did not make the clip: %s\n", setup.dir.Read("clip.log").c_str());
        return 1;
    }
    int code = vkbench::RunBenchmarks(argc, argv);
    if (code == 0 && !SameEncoderOptions()) {
        std::fprintf(stderr, "the engine's and the ffmpeg program's encoder settings differ\n");
        code = 1;
    }
    return code;
}
