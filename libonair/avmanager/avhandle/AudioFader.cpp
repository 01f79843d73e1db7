// The cubic fader.
#include "avmanager/avhandle/AudioFader.h"

#include <algorithm>
#include <cmath>

namespace avmanager {

// Keeps a deflection in step with a source's volume: attach takes the volume's cube root, counting
// negatives as 0, and setDeflection writes the cube, so 0.5 sets 0.125.
void AudioFader::attach(obs_func::obs_source_t* source) {
    source_ = source;
    if (source == nullptr) return;
    deflection_ = std::cbrt(std::max(0.0f, obs_func::obs_source_get_volume(source)));
}

bool AudioFader::setDeflection(float deflection) {
    if (source_ == nullptr) return false;
    deflection_ = std::clamp(deflection, 0.0f, 1.0f);
    obs_func::obs_source_set_volume(source_, Multiplier(deflection_));
    return true;
}

}  // namespace avmanager
