// The synthetic audio capture kind: a sine tone from a paced thread.
#include "common/ToneSource.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

#include "common/ModuleTable.h"
#include "common/ObsSource.h"
#include "common/PacedLoop.h"
#include "common/SyntheticDevices.h"
#include "win/Clock.h"

namespace obs_func {

namespace {

// Synthesises audio blocks in memory and signals them to libobs from a loop thread. Install
// registers the callbacks, Create copies the global tone into a new ToneInstance, and the
// instance's loop calls Send once per block. The tone is fixed for an instance's life, so SetTone
// has to come before the source is created. g_toneMutex guards the shared tone, and the atomic
// counters span the sources of the process.
constexpr char kName[] = "Tone";
constexpr uint64_t kNsPerMs = 1'000'000;
constexpr double kFullScale = 2147483647.0;

std::mutex g_toneMutex;
ToneSource::Tone g_tone;
std::atomic<uint64_t> g_blocks{0};
std::atomic<int> g_alive{0};

class ToneInstance {
public:
    ToneInstance(obs_source_t* source, const ToneSource::Tone& tone)
        : source_(source), tone_(tone), samples_(size_t{tone.blockFrames} * ToneSource::kChannels) {
        g_alive.fetch_add(1);
        // The period is the ratio blockFrames * 1000 / 48000 in ms: 480 frames give 10 ms. The
        // product is formed in 64 bits so that large blocks do not overflow it.
        loop_ =
            std::make_unique<PacedLoop>(uint64_t{tone.blockFrames} * 1000, ToneSource::kSampleRate, [this] { Send(); });
    }

    ~ToneInstance() {
        // Ends the sending before the source leaves the count.
        loop_.reset();
        g_alive.fetch_sub(1);
    }

private:
    void Send() {
        const double step = 2.0 * std::numbers::pi * tone_.frequency / ToneSource::kSampleRate;
        for (uint32_t frame = 0; frame < tone_.blockFrames; ++frame) {
            const double value = std::sin(phase_) * tone_.amplitude * kFullScale;
            // phase_ carries over between blocks, so the wave joins without a click. Wrapping at a
            // full turn keeps the value small, so precision does not fade over a long run.
            phase_ = std::fmod(phase_ + step, 2.0 * std::numbers::pi);
            for (uint32_t ch = 0; ch < ToneSource::kChannels; ++ch)
                samples_[size_t{frame} * ToneSource::kChannels + ch] = static_cast<int32_t>(value);
        }
        struct obs_source_audio audio = {};
        // Interleaved stereo needs only the first data pointer; the others stay null.
        audio.data[0] = reinterpret_cast<const uint8_t*>(samples_.data());
        audio.frames = tone_.blockFrames;
        audio.speakers = SPEAKERS_STEREO;
        audio.format = AUDIO_FORMAT_32BIT;
        audio.samples_per_sec = ToneSource::kSampleRate;
        audio.timestamp = win::NowMs() * kNsPerMs;
        source_signal_audio_data(source_, &audio);
        g_blocks.fetch_add(1);
    }

    obs_source_t* source_;
    const ToneSource::Tone tone_;
    std::vector<int32_t> samples_;
    double phase_ = 0.0;
    std::unique_ptr<PacedLoop> loop_;  // last: stops before the rest goes
};

const char* GetName(void*) { return kName; }

void* Create(obs_data_t* settings, obs_source_t* source) {
    (void)settings;
    return new ToneInstance(source, ToneSource::CurrentTone());
}

void Destroy(void* data) { delete static_cast<ToneInstance*>(data); }

void Update(void*, obs_data_t*) {}

obs_properties_t* MicrophoneProperties(void*) { return SyntheticDevices::Properties(SyntheticDeviceKind::Microphone); }

obs_properties_t* SpeakerProperties(void*) { return SyntheticDevices::Properties(SyntheticDeviceKind::Speaker); }

}  // namespace

void ToneSource::Install(const std::string& id, Role role) {
    obs_source_info row{};
    row.type = OBS_SOURCE_TYPE_INPUT;
    row.output_flags = OBS_SOURCE_AUDIO;
    row.get_name = GetName;
    row.create = Create;
    row.destroy = Destroy;
    row.update = Update;
    // Role::Plain matches neither line, so its properties callback stays null.
    if (role == Role::Microphone) row.get_properties = MicrophoneProperties;
    if (role == Role::Speaker) row.get_properties = SpeakerProperties;
    ModuleTable::SetSource(id, row);
}

void ToneSource::SetTone(const Tone& tone) {
    std::lock_guard<std::mutex> lock(g_toneMutex);
    g_tone = tone;
}

ToneSource::Tone ToneSource::CurrentTone() {
    std::lock_guard<std::mutex> lock(g_toneMutex);
    return g_tone;
}

uint64_t ToneSource::BlocksDelivered() { return g_blocks.load(); }

int ToneSource::Alive() { return g_alive.load(); }

}  // namespace obs_func
