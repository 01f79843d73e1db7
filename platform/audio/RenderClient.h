// Stands in for the render service of an audio client (IAudioRenderClient): a buffer to write into, whose released
// frames the endpoint table records for tests.
//
// Behaviour relied on: GetBuffer for more frames than the buffer holds answers AUDCLNT_E_BUFFER_TOO_LARGE; the
// buffer's memory stays valid until ReleaseBuffer. On a machine endpoint the released frames are played on the sound
// server's sink (silence for a buffer released silent) and its monitor carries them. Not provided: playback on a
// synthetic endpoint (nothing is heard or looped back).
//
// Threads: one writer at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win/HResult.h"

namespace audio {

class PulseStream;

constexpr win::HRESULT AUDCLNT_E_BUFFER_TOO_LARGE = win::MakeHResult(0x88890006u);

class RenderClient {
public:
    // `playback`: the sound-server stream of a machine endpoint (null: a synthetic endpoint).
    RenderClient(std::string endpointId, uint32_t bufferFrames, uint32_t blockAlign,
                 std::shared_ptr<PulseStream> playback = nullptr);

    win::HRESULT GetBuffer(uint32_t frames, uint8_t** data);
    win::HRESULT ReleaseBuffer(uint32_t frames, uint32_t flags);

private:
    const std::string endpointId_;
    const uint32_t bufferFrames_;
    const uint32_t blockAlign_;
    const std::shared_ptr<PulseStream> playback_;
    std::vector<uint8_t> buffer_;
    uint32_t requested_ = 0;
};

}  // namespace audio
