// The mixed sound's render endpoint.
#include "sound/SpeakerOutput.h"

#include <algorithm>
#include <cstring>

#include "audio/AudioClient.h"
#include "audio/AudioClientTypes.h"
#include "audio/DeviceEnumerator.h"
#include "audio/RenderClient.h"
#include "audio/SoundServer.h"
#include "audio/WideText.h"
#include "sound/Resampler.h"
#include "sound/SoundPacket.h"
#include "win/MachineDevices.h"

namespace sound {
namespace {

// Plays mono frames on a render endpoint of the audio layer. Open settles the endpoint id, then
// walks a chain of calls in which each step runs only if the one before succeeded, and hands the
// object out only once the stream has started. Write can therefore use the render client and the
// resampler without null checks. The rate and channel count it converts to come from the
// endpoint's own mix format, read during Open.
constexpr int64_t kHundredNsPerMs = 10'000;
constexpr char kCannotOpen[] = "sound: the speaker cannot be opened: ";

}  // namespace

std::unique_ptr<SpeakerOutput> SpeakerOutput::Open(const std::string& endpointId) {
    std::string id = endpointId;
    if (id.empty()) {
        std::shared_ptr<audio::PulseConnection> server = audio::SoundServer::Connection();
        const std::optional<audio::ServerEndpoint> sink =
            server ? server->Default(audio::DataFlow::Render) : std::nullopt;
        if (!sink) return nullptr;  // no machine sink to play on
        id = sink->id;
    }
    std::unique_ptr<SpeakerOutput> output(new SpeakerOutput);
    std::shared_ptr<audio::DeviceEnumerator> enumerator;
    std::shared_ptr<audio::MMDevice> device;
    audio::WAVEFORMATEXTENSIBLE mix{};
    win::HRESULT hr = audio::DeviceEnumerator::Create(&enumerator);
    if (win::SUCCEEDED(hr)) hr = enumerator->GetDevice(audio::WidenText(id), &device);
    if (win::SUCCEEDED(hr)) hr = device->Activate(&output->client_);
    if (win::SUCCEEDED(hr)) hr = output->client_->GetMixFormat(&mix);
    if (win::SUCCEEDED(hr)) {
        // The duration counts units of 100 ns: 40 ms times 10,000 gives 400,000. The format must
        // be the one GetMixFormat has just filled in, so that call comes first.
        hr = output->client_->Initialize(audio::AUDCLNT_SHAREMODE_SHARED, 0, kBufferMs * kHundredNsPerMs, 0,
                                         &mix.Format);
    }
    if (win::SUCCEEDED(hr)) hr = output->client_->GetRenderClient(&output->render_);
    if (win::SUCCEEDED(hr)) hr = output->client_->Start();
    if (win::FAILED(hr)) {
        win::DeviceLog(win::DeviceLogLevel::kWarning, kCannotOpen + id);
        return nullptr;
    }
    output->endpointId_ = id;
    output->channels_ = std::max<uint16_t>(mix.Format.nChannels, 1);
    output->resampler_ = std::make_unique<Resampler>(kRate, mix.Format.nSamplesPerSec);
    return output;
}

SpeakerOutput::~SpeakerOutput() {
    if (client_) client_->Stop();
}

// False is kept for an invalidated device, which tells the caller to stop using this output. On
// other buffer failures the frame is dropped and the result stays true, so one refused frame does
// not end playback.
bool SpeakerOutput::Write(const float* frame) {
    converted_.clear();
    resampler_->Convert(frame, kFrameSamples, converted_);
    const auto frames = static_cast<uint32_t>(converted_.size());
    if (frames == 0) return true;
    uint8_t* data = nullptr;
    const win::HRESULT hr = render_->GetBuffer(frames, &data);
    if (hr == audio::AUDCLNT_E_DEVICE_INVALIDATED) return false;
    if (win::FAILED(hr)) return true;
    auto* out = reinterpret_cast<float*>(data);
    // Each mono sample is repeated across one interleaved group: with 2 channels, sample 3 fills
    // floats 6 and 7.
    for (uint32_t i = 0; i < frames; ++i) std::fill_n(out + size_t{i} * channels_, channels_, converted_[i]);
    render_->ReleaseBuffer(frames, 0);
    return true;
}

}  // namespace sound
