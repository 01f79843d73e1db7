// Stands in for IAudioVolumeLevel on a topology part: the level range per channel and setting every channel to one
// level (SetLevelUniform), which the test control records.
//
// Behaviour relied on: a channel beyond the part's count answers E_INVALIDARG, as does a level outside the range.
// Not provided: per-channel levels, reading the level back, event contexts (accepted and ignored).
//
// Threads: every function is safe from any thread.
#pragma once

#include <string>
#include <utility>

#include "win/Com.h"

namespace audio {

class AudioVolumeLevel {
public:
    AudioVolumeLevel(std::string partName, float minDb, float maxDb, float stepDb, int channels)
        : partName_(std::move(partName)), minDb_(minDb), maxDb_(maxDb), stepDb_(stepDb), channels_(channels) {}

    win::HRESULT GetLevelRange(unsigned channel, float* minDb, float* maxDb, float* stepDb) const;
    win::HRESULT SetLevelUniform(float levelDb, const win::GUID* eventContext);

private:
    std::string partName_;
    float minDb_, maxDb_, stepDb_;
    int channels_;
};

}  // namespace audio
