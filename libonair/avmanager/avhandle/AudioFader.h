// A volume fader with libobs's cubic law (multiplier = deflection cubed), attached to one of the engine's sources:
// libobs's own faders attach only to libobs's sources.
//
// Threads: the owner's thread; the source's volume is read by the mix.
#pragma once

#include "common/ObsSource.h"

namespace avmanager {

class AudioFader {
public:
    AudioFader() = default;
    AudioFader(const AudioFader&) = delete;
    AudioFader& operator=(const AudioFader&) = delete;

    // Takes the source's volume as the deflection's cube.
    void attach(obs_func::obs_source_t* source);
    void detach() { source_ = nullptr; }
    // Deflection 0..1 (clamped); false without a source.
    bool setDeflection(float deflection);
    float deflection() const { return deflection_; }

    static float Multiplier(float deflection) { return deflection * deflection * deflection; }

private:
    obs_func::obs_source_t* source_ = nullptr;
    float deflection_ = 1.0f;
};

}  // namespace avmanager
