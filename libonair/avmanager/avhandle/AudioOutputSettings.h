// The audio output of a device's private core context: reads the device's profile (basic.ini) and opens the libobs
// audio output it describes, in 32-bit float planar, with the handle's mix callback run on libobs's audio thread with
// the owning context as its parameter. Anyone may hold the output (sharedOutput); it closes when its last holder lets
// go.
//
// Threads: the device manager's thread; the libobs output runs its own thread, which calls the mix callback.
#pragma once

#include <media-io/audio-io.h>
#include <util/config-file.h>

#include <cstdint>
#include <memory>

#include "common/CoreData.h"

namespace avmanager {

class AudioOutputSettings {
public:
    AudioOutputSettings() = default;
    ~AudioOutputSettings() = default;  // lets go of the output
    AudioOutputSettings(const AudioOutputSettings&) = delete;
    AudioOutputSettings& operator=(const AudioOutputSettings&) = delete;

    // Loads the profile, lets go of a previous output and opens a libobs audio output; false when this object's
    // output is active, without an owner, or when libobs refuses ("Invalid audio parameters specified", "Could not
    // open audio output").
    bool open(obs_func::CoreData* owner, config_t* profile, audio_input_callback_t mix);
    // As open, with `param` (not null) as the mix callback's parameter in place of an owner.
    bool openWith(void* param, config_t* profile, audio_input_callback_t mix);
    // Takes back an output that is still open elsewhere (a push held it), with the profile's settings.
    void adopt(std::shared_ptr<audio_t> output, config_t* profile);
    void close();
    // Reads "SampleRate", "Format" and "ChannelSetup" ("Mono", exactly, gives mono; anything else stereo).
    void load(config_t* profile);
    void reset();

    audio_t* output() const { return output_.get(); }
    std::shared_ptr<audio_t> sharedOutput() const { return output_; }
    const struct audio_output_info* info() const;
    bool active() const;

    uint32_t samplesPerSec() const { return samplesPerSec_; }
    int speakers() const { return speakers_; }  // engine layout code: 1 mono, 2 stereo
    int format() const { return format_; }
    config_t* profile() const { return profile_; }

private:
    uint32_t samplesPerSec_ = 0;
    int speakers_ = 0;
    int format_ = 0;
    std::shared_ptr<audio_t> output_;
    config_t* profile_ = nullptr;
};

}  // namespace avmanager
