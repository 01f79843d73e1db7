// The volume-level control of a topology part: range checks and the record of levels set.
#include "audio/AudioVolumeLevel.h"

#include "audio/TopologyStore.h"

namespace audio {

// Answers with the range given at construction, the same for each valid channel, and checks new
// levels against it before passing them to TopologyStore under the part's name.
win::HRESULT AudioVolumeLevel::GetLevelRange(unsigned channel, float* minDb, float* maxDb, float* stepDb) const {
    if (minDb == nullptr || maxDb == nullptr || stepDb == nullptr) return win::E_POINTER;
    if (const win::HRESULT hr = TopologyStore::Failure("GetLevelRange"); win::FAILED(hr)) return hr;
    if (channel >= static_cast<unsigned>(channels_)) return win::E_INVALIDARG;
    *minDb = minDb_;
    *maxDb = maxDb_;
    *stepDb = stepDb_;
    return win::S_OK;
}

win::HRESULT AudioVolumeLevel::SetLevelUniform(float levelDb, const win::GUID*) {
    if (const win::HRESULT hr = TopologyStore::Failure("SetLevelUniform"); win::FAILED(hr)) return hr;
    // Both bounds are accepted: with a range of 0 to 30 dB, 30 is recorded, while 30.5 is refused
    // and leaves no record.
    if (levelDb < minDb_ || levelDb > maxDb_) return win::E_INVALIDARG;
    TopologyStore::RecordLevel(partName_, levelDb);
    return win::S_OK;
}

}  // namespace audio
