// Opens a device context's libobs audio output from the device's profile.
#include "avmanager/avhandle/AudioOutputSettings.h"

#include <cstring>

#include "common/EngineFormats.h"
#include "common/MediaOutputs.h"
#include "util/OnairLog.h"

// Turns a profile's audio settings into an open libobs output and holds a shared reference to it.
// open and openWith load the settings, drop the old output and start a new one; adopt takes an
// output that is already running instead. close drops only the reference, while reset also clears
// the settings.
#define LOG_INVALID_PARAMS "Invalid audio parameters specified"
#define LOG_OPEN_FAILED "Could not open audio output"

namespace avmanager {

namespace {

constexpr char kAudio[] = "Audio";
constexpr char kSampleRate[] = "SampleRate";
constexpr char kFormat[] = "Format";
constexpr char kChannelSetup[] = "ChannelSetup";
constexpr char kMono[] = "Mono";
constexpr char kOutputName[] = "Audio";
constexpr int kLayoutMono = 1;
constexpr int kLayoutStereo = 2;

}  // namespace

void AudioOutputSettings::load(config_t* profile) {
    samplesPerSec_ = static_cast<uint32_t>(config_get_uint(profile, kAudio, kSampleRate));
    format_ = static_cast<int>(config_get_int(profile, kAudio, kFormat));
    const char* setup = config_get_string(profile, kAudio, kChannelSetup);
    // A missing setting counts as stereo, as does "mono" in lower case.
    speakers_ = setup != nullptr && std::strcmp(setup, kMono) == 0 ? kLayoutMono : kLayoutStereo;
}

bool AudioOutputSettings::open(obs_func::CoreData* owner, config_t* profile, audio_input_callback_t mix) {
    return owner != nullptr && openWith(owner, profile, mix);
}

void AudioOutputSettings::adopt(std::shared_ptr<audio_t> output, config_t* profile) {
    profile_ = profile;
    // With a null profile the previously loaded settings stay, though profile_ becomes null.
    if (profile != nullptr) load(profile);
    output_ = std::move(output);
}

bool AudioOutputSettings::openWith(void* param, config_t* profile, audio_input_callback_t mix) {
    // Checked before anything changes, so a call refused here leaves settings and output as they
    // were; a refusal by libobs further down comes after both were replaced.
    if (active() || param == nullptr || profile == nullptr) return false;
    profile_ = profile;
    load(profile);
    output_.reset();

    struct audio_output_info ai = {};
    ai.name = kOutputName;
    ai.samples_per_sec = samplesPerSec_;
    // Fixed, whatever "Format" says; the profile's value is only kept for format().
    ai.format = AUDIO_FORMAT_FLOAT_PLANAR;
    ai.speakers = obs_func::ObsSpeakerLayout(speakers_);
    ai.input_callback = mix;
    ai.input_param = param;
    audio_t* audio = nullptr;
    const int result = audio_output_open(&audio, &ai);
    if (result == AUDIO_OUTPUT_SUCCESS) {
        // From here the shared holder owns the output, so dropping output_ does not close it while
        // sharedOutput copies exist.
        output_ = obs_func::HoldAudioOutput(audio);
        return true;
    }
    if (result == AUDIO_OUTPUT_INVALIDPARAM) {
        ONAIR_LOGE(LOG_INVALID_PARAMS);
    } else {
        ONAIR_LOGE(LOG_OPEN_FAILED);
    }
    return false;
}

void AudioOutputSettings::close() { output_.reset(); }

void AudioOutputSettings::reset() {
    samplesPerSec_ = 0;
    speakers_ = 0;
    format_ = 0;
    output_.reset();
    profile_ = nullptr;
}

const struct audio_output_info* AudioOutputSettings::info() const {
    return output_ != nullptr ? audio_output_get_info(output_.get()) : nullptr;
}

// Holding an output is not enough: libobs must also report it active, so openWith may replace one
// that is held but idle.
bool AudioOutputSettings::active() const { return output_ != nullptr && audio_output_active(output_.get()); }

}  // namespace avmanager
