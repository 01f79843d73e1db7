// Stands in for DirectSound as the speaker check uses it: DirectSoundCreate on the default playback device and
// GetSpeakerConfig, whose value a test sets, else the one the sound server's default sink has by its channels (1:
// mono, 4: quad or surround, 6: 5.1, 8: 7.1; DSSPEAKER_STEREO otherwise and without a server).
//
// Not provided: buffers, cooperative levels, capabilities, device enumeration, SetSpeakerConfig.
//
// Threads: every function is safe from any thread.
#pragma once

#include <memory>
#include <string>

#include "win/Com.h"

namespace audio {

constexpr win::DWORD DSSPEAKER_STEREO = 4;

class DirectSound {
public:
    // DirectSoundCreate: `device` null is the default playback device; another device answers E_INVALIDARG.
    static win::HRESULT Create(const win::GUID* device, std::shared_ptr<DirectSound>* out);
    win::HRESULT GetSpeakerConfig(win::DWORD* config) const;
};

namespace test {
void SetSpeakerConfig(win::DWORD config);
// Makes "DirectSoundCreate" or "GetSpeakerConfig" answer `code` until ResetDirectSound.
void FailDirectSoundCall(const std::string& call, win::HRESULT code);
void ResetDirectSound();
}  // namespace test

}  // namespace audio
