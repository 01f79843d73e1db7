// Stands in for an endpoint's WASAPI audio client (IAudioClient) in shared mode: the mix format, Initialize with the
// event-callback and loopback flags, buffer size, the capture and render services, the event handle, Start and Stop.
//
// Behaviour relied on: only shared mode is offered; loopback is for render endpoints only and a capture service on a
// render endpoint needs it (AUDCLNT_E_WRONG_ENDPOINT_TYPE otherwise); an event handle needs the event-callback flag;
// calls before Initialize answer AUDCLNT_E_NOT_INITIALIZED. After the endpoint is unplugged every call answers
// AUDCLNT_E_DEVICE_INVALIDATED. A test can fail "GetMixFormat", "Initialize", "GetNextPacketSize" or "GetBuffer".
// Not provided: exclusive mode, format negotiation (IsFormatSupported), stream latency and volume services.
//
// Threads: any thread; the capture service is read from one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "audio/AudioClientTypes.h"
#include "audio/AudioEndpoints.h"
#include "win/Event.h"

namespace audio {

class AudioStream;
class CaptureClient;
class RenderClient;

class AudioClient {
public:
    AudioClient(std::string endpointId, DataFlow flow, const MixFormat& mix);
    ~AudioClient();
    AudioClient(const AudioClient&) = delete;
    AudioClient& operator=(const AudioClient&) = delete;

    // The shared-mode format: IEEE float, plain or extensible with the endpoint's channel mask.
    win::HRESULT GetMixFormat(WAVEFORMATEXTENSIBLE* out) const;
    // `bufferDuration` in 100-ns units; `periodicity` must be 0 in shared mode.
    win::HRESULT Initialize(uint32_t shareMode, uint32_t streamFlags, int64_t bufferDuration, int64_t periodicity,
                            const WAVEFORMATEX* format);
    win::HRESULT GetBufferSize(uint32_t* frames) const;
    win::HRESULT GetCaptureClient(std::shared_ptr<CaptureClient>* out) const;
    win::HRESULT GetRenderClient(std::shared_ptr<RenderClient>* out) const;
    win::HRESULT SetEventHandle(win::EventHandle event);
    win::HRESULT Start();
    win::HRESULT Stop();

private:
    win::HRESULT Check() const;

    const std::string endpointId_;
    const DataFlow flow_;
    const MixFormat mix_;
    uint32_t flags_ = 0;
    uint32_t bufferFrames_ = 0;
    std::shared_ptr<AudioStream> stream_;  // set by Initialize
};

}  // namespace audio
