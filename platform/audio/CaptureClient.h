// Stands in for the capture service of an audio client (IAudioCaptureClient): reads the stream's packets in place.
//
// Behaviour relied on: GetBuffer hands out the front packet's own memory until ReleaseBuffer (no copy);
// AUDCLNT_S_BUFFER_EMPTY with no packet; AUDCLNT_E_OUT_OF_ORDER for a second GetBuffer before the release.
//
// Threads: one reader at a time; the stream's pacing thread fills it meanwhile.
#pragma once

#include <cstdint>
#include <memory>

#include "win/HResult.h"

namespace audio {

class AudioStream;

class CaptureClient {
public:
    explicit CaptureClient(std::shared_ptr<AudioStream> stream);

    win::HRESULT GetNextPacketSize(uint32_t* frames) const;
    // `qpcPosition` in 100-ns units of the clock layer.
    win::HRESULT GetBuffer(uint8_t** data, uint32_t* frames, uint32_t* flags, uint64_t* devicePosition,
                           uint64_t* qpcPosition) const;
    win::HRESULT ReleaseBuffer(uint32_t frames) const;

private:
    std::shared_ptr<AudioStream> stream_;
};

}  // namespace audio
