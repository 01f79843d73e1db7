// An endpoint's shared-mode audio client.
#include "audio/AudioClient.h"

#include <algorithm>
#include <iterator>

#include "audio/AudioStream.h"
#include "audio/CaptureClient.h"
#include "audio/PulseStream.h"
#include "audio/RenderClient.h"
#include "audio/SoundServer.h"

namespace audio {

namespace {
// A client copies its endpoint's id, flow, mix and machine details when it is built, and asks the
// endpoint table afresh whether the endpoint is still there. Initialize checks the request against
// that copy, then builds the AudioStream and, for plain rendering on a machine endpoint, a
// PulseStream to play into. The service getters, SetEventHandle, Start and Stop all hang on the
// stream, so Initialize has to succeed first. With the event-callback flag the order is
// Initialize, SetEventHandle, Start.
constexpr int64_t kHundredNsPerSecond = 10'000'000;
// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT {00000003-0000-0010-8000-00AA00389B71}
constexpr uint8_t kFloatSubFormat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
}  // namespace

AudioClient::AudioClient(const EndpointState& endpoint)
    : endpointId_(endpoint.spec.id),
      flow_(endpoint.spec.flow),
      mix_(endpoint.mix),
      machine_(endpoint.machine),
      monitor_(endpoint.monitor) {
    AudioEndpoints::ClientOpened(1);
}

// The client counts as open until its stream is stopped and its playback reference dropped. One
// that was never initialised has neither, but is still counted down.
AudioClient::~AudioClient() {
    if (stream_) stream_->Stop();
    playback_.reset();
    AudioEndpoints::ClientOpened(-1);
}

// Looks the endpoint up each time because the members are copies that never learn of an unplug. An
// unplugged synthetic endpoint is found with present false, a removed machine endpoint is not
// found at all; both give the same code.
win::HRESULT AudioClient::Check() const {
    const std::optional<EndpointState> endpoint = AudioEndpoints::Find(endpointId_);
    if (!endpoint || !endpoint->present) return AUDCLNT_E_DEVICE_INVALIDATED;
    return win::S_OK;
}

win::HRESULT AudioClient::GetMixFormat(WAVEFORMATEXTENSIBLE* out) const {
    if (out == nullptr) return win::E_POINTER;
    if (win::HRESULT hr = Check(); win::FAILED(hr)) return hr;
    // A scripted failure ranks below the pointer and presence checks, so an unplugged endpoint
    // answers as unplugged even while a failure is set.
    if (auto code = AudioEndpoints::Failure("GetMixFormat")) return static_cast<win::HRESULT>(*code);
    *out = WAVEFORMATEXTENSIBLE{};
    WAVEFORMATEX& f = out->Format;
    f.wFormatTag = mix_.extensible ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_IEEE_FLOAT;
    f.nChannels = mix_.channels;
    f.nSamplesPerSec = mix_.sampleRate;
    f.wBitsPerSample = 32;
    // Four bytes per float sample: stereo gives 8 bytes a frame, and at 48000 Hz 384000 bytes a
    // second.
    f.nBlockAlign = static_cast<uint16_t>(mix_.channels * 4);
    f.nAvgBytesPerSec = mix_.sampleRate * f.nBlockAlign;
    // The 22 extra bytes are the valid bits (2), the channel mask (4) and the sub-format (16).
    f.cbSize = mix_.extensible ? 22 : 0;
    if (mix_.extensible) {
        out->wValidBitsPerSample = 32;
        out->dwChannelMask = mix_.channelMask;
        std::copy(std::begin(kFloatSubFormat), std::end(kFloatSubFormat), out->SubFormat);
    }
    return win::S_OK;
}

win::HRESULT AudioClient::Initialize(uint32_t shareMode, uint32_t streamFlags, int64_t bufferDuration,
                                     int64_t periodicity, const WAVEFORMATEX* format) {
    if (format == nullptr) return win::E_POINTER;
    if (win::HRESULT hr = Check(); win::FAILED(hr)) return hr;
    if (auto code = AudioEndpoints::Failure("Initialize")) return static_cast<win::HRESULT>(*code);
    // Only a successful Initialize sets stream_, so a failed one may be tried again, while flags
    // and buffer size stay fixed after success.
    if (stream_) return AUDCLNT_E_ALREADY_INITIALIZED;
    if (shareMode != AUDCLNT_SHAREMODE_SHARED) return AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED;
    if (periodicity != 0 || bufferDuration < 0) return win::E_INVALIDARG;
    const bool loopback = (streamFlags & AUDCLNT_STREAMFLAGS_LOOPBACK) != 0;
    if (loopback && flow_ != DataFlow::Render) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
    if (format->nChannels != mix_.channels || format->nSamplesPerSec != mix_.sampleRate || format->wBitsPerSample != 32)
        return AUDCLNT_E_UNSUPPORTED_FORMAT;
    // Multiplies in 64 bits before dividing, so a fraction is cut off only once: 2,000,000 units
    // (200 ms) at 48000 Hz are 9600 frames.
    const auto bufferFrames = static_cast<uint32_t>(bufferDuration * mix_.sampleRate / kHundredNsPerSecond);
    std::string source;
    if (machine_) {
        // Names the server source for the stream: a sink's monitor for loopback, the endpoint
        // itself for capture. It stays empty for plain rendering and for synthetic endpoints.
        source = loopback ? monitor_ : flow_ == DataFlow::Capture ? endpointId_ : std::string();
        if (flow_ == DataFlow::Render && !loopback) {
            std::shared_ptr<PulseConnection> server = SoundServer::Connection();
            std::string error;
            const StreamFormat format{SampleType::kFloat32, mix_.sampleRate, mix_.channels};
            std::unique_ptr<PulseStream> playback =
                server
                    ? PulseStream::Play(server, endpointId_, format, bufferFrames * format.channels * 4, {}, {}, &error)
                    : nullptr;
            // A missing server and a refused playback stream end here alike, before any member has
            // changed.
            if (!playback) return AUDCLNT_E_DEVICE_INVALIDATED;
            playback_ = std::move(playback);
        }
    }
    flags_ = streamFlags;
    bufferFrames_ = bufferFrames;
    stream_ = std::make_shared<AudioStream>(endpointId_, mix_, loopback, bufferFrames_, std::move(source));
    return win::S_OK;
}

win::HRESULT AudioClient::GetBufferSize(uint32_t* frames) const {
    if (frames == nullptr) return win::E_POINTER;
    if (win::HRESULT hr = Check(); win::FAILED(hr)) return hr;
    if (!stream_) return AUDCLNT_E_NOT_INITIALIZED;
    *frames = bufferFrames_;
    return win::S_OK;
}

win::HRESULT AudioClient::GetCaptureClient(std::shared_ptr<CaptureClient>* out) const {
    if (out == nullptr) return win::E_POINTER;
    if (win::HRESULT hr = Check(); win::FAILED(hr)) return hr;
    if (!stream_) return AUDCLNT_E_NOT_INITIALIZED;
    if (flow_ == DataFlow::Render && (flags_ & AUDCLNT_STREAMFLAGS_LOOPBACK) == 0) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
    *out = std::make_shared<CaptureClient>(stream_);
    return win::S_OK;
}

win::HRESULT AudioClient::GetRenderClient(std::shared_ptr<RenderClient>* out) const {
    if (out == nullptr) return win::E_POINTER;
    if (win::HRESULT hr = Check(); win::FAILED(hr)) return hr;
    if (!stream_) return AUDCLNT_E_NOT_INITIALIZED;
    // The exact opposite of the capture service's test, so an initialised client offers one of the
    // two services, never both.
    if (flow_ != DataFlow::Render || (flags_ & AUDCLNT_STREAMFLAGS_LOOPBACK) != 0) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
    *out =
        std::make_shared<RenderClient>(endpointId_, bufferFrames_, static_cast<uint32_t>(mix_.channels) * 4, playback_);
    return win::S_OK;
}

win::HRESULT AudioClient::SetEventHandle(win::EventHandle event) {
    if (!event) return win::E_INVALIDARG;
    if (win::HRESULT hr = Check(); win::FAILED(hr)) return hr;
    if (!stream_) return AUDCLNT_E_NOT_INITIALIZED;
    if ((flags_ & AUDCLNT_STREAMFLAGS_EVENTCALLBACK) == 0) return AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED;
    stream_->SetEvent(std::move(event));
    return win::S_OK;
}

win::HRESULT AudioClient::Start() {
    if (!stream_) return AUDCLNT_E_NOT_INITIALIZED;
    if ((flags_ & AUDCLNT_STREAMFLAGS_EVENTCALLBACK) != 0 && !stream_->HasEvent()) return AUDCLNT_E_EVENTHANDLE_NOT_SET;
    const win::HRESULT hr = stream_->Start();
    // Playback is uncorked only once the stream has started; Stop corks it before stopping the
    // stream.
    if (win::SUCCEEDED(hr) && playback_) playback_->Cork(false);
    return hr;
}

win::HRESULT AudioClient::Stop() {
    if (!stream_) return AUDCLNT_E_NOT_INITIALIZED;
    if (playback_) playback_->Cork(true);
    return stream_->Stop();
}

}  // namespace audio
