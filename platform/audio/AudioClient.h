// Stands in for an endpoint's WASAPI audio client (IAudioClient) in shared mode: the mix format, Initialize with the
// event-callback and loopback flags, buffer size, the capture and render services, the event handle, Start and Stop.
//
// Behaviour relied on: only shared mode is offered; loopback is for render endpoints only and a capture service on a
// render endpoint needs it (AUDCLNT_E_WRONG_ENDPOINT_TYPE otherwise); an event handle needs the event-callback flag;
// calls before Initialize answer AUDCLNT_E_NOT_INITIALIZED. After the endpoint is unplugged every call answers
// AUDCLNT_E_DEVICE_INVALIDATED. A test can fail "GetMixFormat", "Initialize", "GetNextPacketSize" or "GetBuffer".
// On a machine render endpoint what the render service writes is played on the sound server's sink from Start to
// Stop.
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
class PulseStream;
class RenderClient;

class AudioClient {
public:
    explicit AudioClient(const EndpointState& endpoint);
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
    const bool machine_;
    const std::string monitor_;
    uint32_t flags_ = 0;
    uint32_t bufferFrames_ = 0;
    std::shared_ptr<AudioStream> stream_;    // set by Initialize
    std::shared_ptr<PulseStream> playback_;  // machine render endpoints: set by Initialize
};

}  // namespace audio
