// CPU time per second of microphone audio, as a fraction of real time ("rt_fraction"), with one and with two audio
// sources: the capture callback's steps for each 10 ms block (resampling to 48 kHz 16-bit mono, the speech-quality kit
// with echo cancellation, noise suppression and gain, output into the source and its conversion to the mix format), and
// the mix with its delivery for each 1024-frame block (render, mix, clamping and resampling to 44.1 kHz for the SDK's
// callback). libobs's own audio thread does not run the mix here: the benchmark calls it. Run it under an X display
// (xvfb-run), which libobs's core needs.
#include <benchmark/benchmark.h>
#include <media-io/audio-io.h>
#include <media-io/audio-resampler.h>
#include <obs.h>
#include <util/config-file.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "avmanager/avhandle/SqeContext.h"
#include "avmanager/avhandle/tAudioHandle.h"
#include "common/CoreContext.h"
#include "common/ObsAudioMix.h"
#include "common/ObsSource.h"

namespace {

// Drives the two halves of the microphone's audio path by hand, one benchmark for each half, so
// that their costs are measured apart. Both build a Rig, which starts the core once for the
// process and wires the sources, their channels and a shared audio output, and both feed it the
// sine block from Capture. The capture benchmark pushes that block through a resampler and kit for
// each source into the Rig's sources. The mix benchmark loads the sources directly and calls the
// mix over consecutive time windows, ending in Discard. Nothing else of a Rig may be used until
// started() has returned true.
constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlockFrames = 480;  // 10 ms of capture

// Gives the window's start back as its timestamp and reports no data, so the output's own thread
// has nothing to pass on.
bool Silent(void*, uint64_t start, uint64_t, uint64_t* newTs, uint32_t, struct audio_output_data*) {
    *newTs = start;
    return false;
}

void Discard(void* record, void* extra, void* user) {
    benchmark::DoNotOptimize(record);
    benchmark::DoNotOptimize(extra);
    benchmark::DoNotOptimize(user);
}

// The audio output's thread needs libobs's core, which needs an X display; started once, for the whole run.
bool CoreStarted() {
    // A function-local static runs the startup at the first call only, so every later Rig gets the
    // same answer, a failure included.
    static const bool started = obs_startup("en-US", nullptr, nullptr);
    return started;
}

// A context with `sources` capture sources on channels 0.., converting into an idle audio output.
class Rig {
public:
    // When the core did not start, this returns early with null pointers and no sources.
    explicit Rig(int sources) {
        started_ = CoreStarted();
        if (!started_) return;
        config_open(&profile_, "/nonexistent/mic_path.ini", CONFIG_OPEN_ALWAYS);
        context_ = std::make_unique<obs_func::CoreContext>(profile_);
        core_ = context_->startup("en-US", nullptr);
        struct audio_output_info info = {};
        info.name = "bench";
        info.samples_per_sec = kRate;
        info.format = AUDIO_FORMAT_FLOAT_PLANAR;
        info.speakers = SPEAKERS_STEREO;
        info.input_callback = &Silent;
        audio_output_open(&audio_, &info);
        core_->audio = audio_;
        core_->audio_callback = &Discard;
        const char* ids[] = {"waveaudio_input_capture", "wasapi_output_capture"};
        for (int i = 0; i < sources; ++i) {
            // The kinds alternate by index: with two sources, source 0 is the
            // waveaudio_input_capture and source 1 the wasapi_output_capture.
            obs_func::obs_source_t* source = context_->createSource(ids[i % 2], "audio", nullptr, nullptr);
            source->kind_index = 4;
            obs_func::obs_source_set_audio_output(source, audio_);
            context_->setOutputSource(static_cast<uint32_t>(i), source);
            sources_.push_back(source);
        }
    }
    // The order matters: the channels are emptied, the sources released and the context shut down
    // before the audio output they were given is closed.
    ~Rig() {
        if (!started_) return;
        for (uint32_t i = 0; i < sources_.size(); ++i) context_->setOutputSource(i, nullptr);
        for (obs_func::obs_source_t* source : sources_) context_->releaseSource(source);
        context_->shutdown();
        audio_output_close(audio_);
        config_close(profile_);
    }
    const std::vector<obs_func::obs_source_t*>& sources() const { return sources_; }
    obs_func::CoreData* core() const { return core_; }
    bool started() const { return started_; }

private:
    bool started_ = false;
    config_t* profile_ = nullptr;
    std::unique_ptr<obs_func::CoreContext> context_;
    obs_func::CoreData* core_ = nullptr;
    audio_t* audio_ = nullptr;
    std::vector<obs_func::obs_source_t*> sources_;
};

// Builds interleaved stereo with the same 440 Hz sample on both channels. The peak of 1e9 is about
// 0.47 of the 32-bit maximum, so the cast cannot overflow.
std::vector<int32_t> Capture(uint32_t frames, uint32_t start) {
    std::vector<int32_t> samples(size_t{frames} * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto value = static_cast<int32_t>(1e9 * std::sin(double(start + i) * 2 * 3.14159265 * 440 / kRate));
        samples[2 * i] = samples[2 * i + 1] = value;
    }
    return samples;
}

void BM_CaptureCallback(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Rig rig(count);
    if (!rig.started()) {
        state.SkipWithError("needs an X display (run under xvfb-run)");
        return;
    }
    std::vector<std::unique_ptr<avmanager::SqeContext>> kits;
    std::vector<audio_resampler_t*> resamplers;
    // Both rates are equal, so this step changes only the sample format and the channel count.
    const struct resample_info from = {kRate, AUDIO_FORMAT_32BIT, SPEAKERS_STEREO};
    const struct resample_info to = {kRate, AUDIO_FORMAT_16BIT, SPEAKERS_MONO};
    for (int i = 0; i < count; ++i) {
        kits.push_back(std::make_unique<avmanager::SqeContext>());
        kits.back()->initialise();
        kits.back()->open();
        // The destination format comes first and the source format second.
        resamplers.push_back(audio_resampler_create(&to, &from));
    }
    // Made before the timed loop, so that computing the sine is not counted.
    const std::vector<int32_t> capture = Capture(kBlockFrames, 0);
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            const uint8_t* input[MAX_AV_PLANES] = {reinterpret_cast<const uint8_t*>(capture.data())};
            // The resampler fills in these pointers to buffers of its own, which hold only until
            // its next call and must not be freed here.
            uint8_t* output[MAX_AV_PLANES] = {};
            uint32_t frames = 0;
            uint64_t offset = 0;
            audio_resampler_resample(resamplers[i], output, &frames, &offset, input, kBlockFrames);
            uint8_t processed[1024];
            // Goes in as the buffer's capacity and is read afterwards as the number of bytes
            // produced; 480 mono 16-bit frames take 960 bytes.
            size_t bytes = sizeof(processed);
            kits[i]->processNear(output[0], size_t{frames} * 2, processed, &bytes);
            struct obs_source_audio out = {};
            out.data[0] = processed;
            out.frames = static_cast<uint32_t>(bytes / 2);
            out.speakers = SPEAKERS_MONO;
            out.format = AUDIO_FORMAT_16BIT;
            out.samples_per_sec = 16000;
            obs_func::obs_source_output_audio(rig.sources()[i], &out);
        }
    }
    for (audio_resampler_t* resampler : resamplers) audio_resampler_destroy(resampler);
    // Each iteration stands for 480 / 48000 = 0.01 s of audio. The rate flag divides the audio
    // time by the CPU time and the invert flag turns that over: 1000 iterations are 10 s, and 0.5
    // s of CPU time gives 0.05.
    state.counters["rt_fraction"] = benchmark::Counter(double(state.iterations()) * kBlockFrames / kRate,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CaptureCallback)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_MixAndDelivery(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Rig rig(count);
    if (!rig.started()) {
        state.SkipWithError("needs an X display (run under xvfb-run)");
        return;
    }
    std::vector<float> planes[2] = {std::vector<float>(AUDIO_OUTPUT_FRAMES), std::vector<float>(AUDIO_OUTPUT_FRAMES)};
    const std::vector<int32_t> capture = Capture(AUDIO_OUTPUT_FRAMES, 0);
    uint64_t ts = 0;
    for (auto _ : state) {
        // Refilling the sources and clearing the planes stay outside the timing, as only the mix
        // and its delivery are measured here.
        state.PauseTiming();
        for (obs_func::obs_source_t* source : rig.sources()) {
            struct obs_source_audio in = {};
            in.data[0] = reinterpret_cast<const uint8_t*>(capture.data());
            in.frames = AUDIO_OUTPUT_FRAMES;
            in.speakers = SPEAKERS_STEREO;
            in.format = AUDIO_FORMAT_32BIT;
            in.samples_per_sec = kRate;
            obs_func::audio_source_convert_input(source, &in);
        }
        // Cleared each round, so that no mix starts from the samples of the one before.
        for (auto& p : planes) std::fill(p.begin(), p.end(), 0.0f);
        state.ResumeTiming();
        // Only the first mix gets buffers, which matches the mask of 1 passed to Mix.
        struct audio_output_data mixes[MAX_AUDIO_MIXES] = {};
        mixes[0].data[0] = planes[0].data();
        mixes[0].data[1] = planes[1].data();
        uint64_t newTs = 0;
        // 1024 frames at 48 kHz last 21,333,333 ns, rounded down. The next window starts where
        // this one ends, whatever newTs returns.
        avmanager::tAudioHandle::Mix(rig.core(), ts, ts + 21'333'333, &newTs, 1, mixes);
        ts += 21'333'333;
    }
    // Here one iteration is 1024 / 48000 s, so 3000 of them are 64 s of audio, and 0.64 s of CPU
    // time gives 0.01.
    state.counters["rt_fraction"] = benchmark::Counter(double(state.iterations()) * AUDIO_OUTPUT_FRAMES / kRate,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixAndDelivery)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
