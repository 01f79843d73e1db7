// The vendor road at the receiver: one process publishes its camera and its microphone (a tone microphone of its own
// PulseAudio server) through the vendor layer's cloud at the loopback hub server, another plays the stream on its own
// server's default sink. Each round (one second of real time, or a short one on the quick data) gives one figure of
// each: the mean delay, over the frames played in the round, from capture to the viewer's speaker (the mix's writing
// plus the speaker's buffer) for the sound, and from capture to the viewer's render callback for the pictures. Their
// pair's ratio is information; the goal is their difference, the sound's sync with the pictures (`sync_ms`, the mean
// of the rounds' differences either way, at most kMostSyncMs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "support/HubProcesses.h"
#include "support/PulseAudioServer.h"
#include "support/SourcePaths.h"

namespace {

constexpr double kMostSyncMs = 80;

VK_BENCH_RATIO(sync, "vendor road at the viewer, delay from capture: sound against pictures", "BM_Sound", "BM_Picture",
               vkbench::kInformation);
VK_BENCH_FIGURE(syncFigure, "vendor road at the viewer, sound apart from pictures", "BM_Sound", "sync_ms", kMostSyncMs);

constexpr char kMic[] = "vk_mic";
constexpr char kSpeakers[] = "vk_speakers";
constexpr int kToneHz = 440;
// One round of played frames; shorter on the quick data.
std::chrono::milliseconds g_round{1000};

// The two processes and their machines, started once for every benchmark of the run.
class Road {
public:
    static Road& Get() {
        static Road road;
        return road;
    }
    const std::string& Error() const { return error_; }
    // The mean delays of the sound and the pictures played since the last ask (negative when none was).
    std::pair<double, double> Delays() {
        std::istringstream answer(viewer_ != nullptr ? viewer_->Ask("delays live") : std::string());
        std::string soundWord;
        std::string sound;
        std::string pictureWord;
        std::string picture;
        answer >> soundWord >> sound >> pictureWord >> picture;
        auto number = [](const std::string& text) {
            return text.empty() || text == "-" ? -1.0 : std::atof(text.c_str());
        };
        return {number(sound), number(picture)};
    }

private:
    Road() : hub_(vktest::BuildRoot() + "/bin/hub_server") {
        const std::string child = vktest::BuildRoot() + "/bin/zego_hub_child";
        if (!anchorMachine_.Ok() || !viewerMachine_.Ok()) {
            error_ = "a sound server did not start";
            return;
        }
        for (vktest::PulseAudioServer* machine : {&anchorMachine_, &viewerMachine_}) {
            machine->AddNullSink(kSpeakers, kSpeakers);
            machine->Command({"set-default-sink", kSpeakers});
        }
        if (anchorMachine_.AddToneMicrophone(kMic, kToneHz) < 0 || !hub_.StartServer() ||
            (anchor_ = hub_.StartChild("anchor", child)) == nullptr ||
            (viewer_ = hub_.StartChild("viewer", child)) == nullptr) {
            error_ = "the processes did not start: " + hub_.Logs();
            return;
        }
        const std::pair<vktest::DrivenChild*, std::string> steps[] = {
            {anchor_, "sound " + anchorMachine_.Address()},
            {viewer_, "sound " + viewerMachine_.Address()},
            {anchor_, "start presenter"},
            {anchor_, "login room1"},
            {anchor_, std::string("mic ") + kMic},
            {anchor_, "publish live"},
            {viewer_, "start viewer"},
            {viewer_, "login room1"},
            {viewer_, "play live"},
        };
        for (const auto& [child, step] : steps) {
            const std::string answer = child->Ask(step);
            if (answer.find("refused") != std::string::npos || answer.rfind("0", 0) == 0 ||
                answer.find("unknown") != std::string::npos) {
                error_ = step + ": " + answer;
                return;
            }
        }
        // Both the sound and the pictures have started to play.
        for (int tries = 0; tries < 100; ++tries) {
            const auto [sound, picture] = Delays();
            if (sound >= 0 && picture >= 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        error_ = "the viewer played no sound or no pictures";
    }

    vktest::PulseAudioServer anchorMachine_;
    vktest::PulseAudioServer viewerMachine_;
    vktest::HubProcesses hub_;
    vktest::DrivenChild* anchor_ = nullptr;
    vktest::DrivenChild* viewer_ = nullptr;
    std::string error_;
};

// The sound's rounds measure the pictures of the same rounds too, so that the pair compares the same moments; the
// pictures' benchmark reports those, every repetition of the sound's in turn (or rounds of its own when the sound's
// did not run).
std::vector<double> g_pictureMs;
size_t g_picturesReported = 0;

void Delay(benchmark::State& state, bool sound) {
    Road& road = Road::Get();
    if (!road.Error().empty()) {
        state.SkipWithError(road.Error().c_str());
        return;
    }
    double apartMsSum = 0;
    int rounds = 0;
    for (auto _ : state) {
        double ms = -1;
        if (!sound && g_picturesReported < g_pictureMs.size()) {
            ms = g_pictureMs[g_picturesReported++];
        } else {
            road.Delays();  // from now on
            std::this_thread::sleep_for(g_round);
            const auto [soundMs, pictureMs] = road.Delays();
            if (sound) {
                g_pictureMs.push_back(pictureMs);
                if (soundMs >= 0 && pictureMs >= 0) {
                    apartMsSum += soundMs > pictureMs ? soundMs - pictureMs : pictureMs - soundMs;
                    ++rounds;
                }
            }
            ms = sound ? soundMs : pictureMs;
        }
        if (ms < 0) {
            state.SkipWithError("nothing was played in the round");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    if (sound && rounds > 0) state.counters["sync_ms"] = apartMsSum / rounds;
}

void BM_Sound(benchmark::State& state) { Delay(state, true); }
void BM_Picture(benchmark::State& state) { Delay(state, false); }

}  // namespace

BENCHMARK(BM_Sound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Picture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    if (vkbench::IsQuickRun(argc, argv)) g_round = std::chrono::milliseconds(500);
    return vkbench::RunBenchmarks(argc, argv);
}
