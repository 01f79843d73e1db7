// A microphone's frames of 20 ms.
#include "sound/MicCapture.h"

#include <algorithm>

#include "audio/AudioClient.h"
#include "audio/AudioClientTypes.h"
#include "audio/CaptureClient.h"
#include "audio/DeviceEnumerator.h"
#include "audio/WideText.h"
#include "sound/Resampler.h"
#include "sound/SoundPacket.h"
#include "win/MachineDevices.h"

namespace sound {
namespace {

constexpr int64_t kBufferHundredNs = 10'000'000;  // 1 s of the endpoint's buffer: a burst is not lost
constexpr uint32_t kWaitMs = 100;
constexpr uint64_t kHundredNsPerMs = 10'000;
constexpr uint64_t kBehindMs = 1000;
constexpr char kNoEndpoint[] = "sound: the microphone cannot be opened: ";
constexpr char kEnded[] = "sound: the microphone went away: ";

std::string Named(const std::string& id) { return id.empty() ? std::string("(default)") : id; }

}  // namespace

MicCapture::MicCapture(FrameFn frames, EndFn ended) : frames_(std::move(frames)), ended_(std::move(ended)) {}

MicCapture::~MicCapture() { Stop(); }

std::string MicCapture::EndpointId() const {
    std::lock_guard<std::mutex> lock(idMutex_);
    return endpointId_;
}

bool MicCapture::Start(const std::string& endpointId, audio::Role role) {
    Stop();
    std::lock_guard<std::mutex> control(controlMutex_);
    std::shared_ptr<audio::DeviceEnumerator> enumerator;
    std::shared_ptr<audio::MMDevice> device;
    std::shared_ptr<audio::AudioClient> client;
    std::shared_ptr<audio::CaptureClient> capture;
    audio::WAVEFORMATEXTENSIBLE mix{};
    win::EventHandle event = win::CreateEvent(false, false);
    win::HRESULT hr = audio::DeviceEnumerator::Create(&enumerator);
    if (win::SUCCEEDED(hr)) {
        hr = endpointId.empty() ? enumerator->GetDefaultAudioEndpoint(audio::DataFlow::Capture, role, &device)
                                : enumerator->GetDevice(audio::WidenText(endpointId), &device);
    }
    std::wstring id;
    if (win::SUCCEEDED(hr)) hr = device->GetId(&id);
    if (win::SUCCEEDED(hr)) hr = device->Activate(&client);
    if (win::SUCCEEDED(hr)) hr = client->GetMixFormat(&mix);
    if (win::SUCCEEDED(hr)) {
        hr = client->Initialize(audio::AUDCLNT_SHAREMODE_SHARED, audio::AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                kBufferHundredNs, 0, &mix.Format);
    }
    if (win::SUCCEEDED(hr)) hr = client->SetEventHandle(event);
    if (win::SUCCEEDED(hr)) hr = client->GetCaptureClient(&capture);
    if (win::SUCCEEDED(hr)) hr = client->Start();
    if (win::FAILED(hr)) {
        win::DeviceLog(win::DeviceLogLevel::kWarning, kNoEndpoint + Named(endpointId));
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(idMutex_);
        endpointId_ = audio::NarrowText(id);
    }
    client_ = std::move(client);
    capture_ = std::move(capture);
    event_ = std::move(event);
    channels_ = std::max<uint16_t>(mix.Format.nChannels, 1);
    rate_ = mix.Format.nSamplesPerSec;
    resampler_ = std::make_unique<Resampler>(rate_, kRate);
    pending_.clear();
    timed_ = false;
    handedOn_ = false;
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void MicCapture::Stop() {
    std::lock_guard<std::mutex> control(controlMutex_);
    if (!thread_.joinable()) return;
    stop_ = true;
    event_->Set();
    thread_.join();
    client_->Stop();
    capture_.reset();
    client_.reset();
    running_ = false;
}

void MicCapture::Run() {
    while (!stop_) {
        event_->Wait(kWaitMs);
        if (stop_) return;
        if (!Drain()) {
            win::DeviceLog(win::DeviceLogLevel::kWarning, kEnded + EndpointId());
            running_ = false;
            if (ended_) ended_();
            return;
        }
    }
}

bool MicCapture::Drain() {
    bool alive = true;
    uint64_t lastEndMs = 0;
    for (;;) {
        uint32_t size = 0;
        win::HRESULT hr = capture_->GetNextPacketSize(&size);
        if (win::FAILED(hr)) {
            alive = hr != audio::AUDCLNT_E_DEVICE_INVALIDATED;
            break;
        }
        if (size == 0) break;
        uint8_t* data = nullptr;
        uint32_t frames = 0;
        uint32_t flags = 0;
        uint64_t qpc = 0;
        hr = capture_->GetBuffer(&data, &frames, &flags, nullptr, &qpc);
        if (hr == audio::AUDCLNT_E_DEVICE_INVALIDATED) {
            alive = false;
            break;
        }
        if (win::FAILED(hr) || hr == audio::AUDCLNT_S_BUFFER_EMPTY) break;
        Append(reinterpret_cast<const float*>(data), frames, flags);
        lastEndMs = qpc / kHundredNsPerMs;
        capture_->ReleaseBuffer(frames);
    }
    if (lastEndMs != 0) HandOn(lastEndMs);
    return alive;
}

void MicCapture::Append(const float* samples, uint32_t frames, uint32_t flags) {
    mono_.assign(frames, 0.0f);
    if ((flags & audio::AUDCLNT_BUFFERFLAGS_SILENT) == 0) {
        for (uint32_t frame = 0; frame < frames; ++frame) {
            float sum = 0;
            for (uint16_t channel = 0; channel < channels_; ++channel)
                sum += samples[size_t{frame} * channels_ + channel];
            mono_[frame] = sum / channels_;
        }
    }
    resampler_->Convert(mono_.data(), mono_.size(), pending_);
}

void MicCapture::HandOn(uint64_t endMs) {
    // The frames' times run on with the samples. The last packet read arrived at `endMs`, so the sound read so far
    // ended then at the latest: times that ran ahead of that, or fell far behind it (sound lost on the way), are set
    // anew from it. Packets that come in a burst share one time, so only the last of a read counts. A burst that
    // shows the times ran ahead moves them back only as far as the frames already handed on allow: each frame's time
    // comes after the one before it, and the times meet the sound's again once the burst is over.
    const uint64_t pendingMs = pending_.size() * 1000 / kRate;
    const uint64_t expectedEndMs = pendingStartMs_ + pendingMs;
    if (!timed_ || expectedEndMs > endMs || endMs - expectedEndMs > kBehindMs) {
        pendingStartMs_ = endMs > pendingMs ? endMs - pendingMs : 0;
        if (handedOn_) pendingStartMs_ = std::max(pendingStartMs_, lastHandedMs_ + 1);
        timed_ = true;
    }
    size_t used = 0;
    for (; pending_.size() - used >= static_cast<size_t>(kFrameSamples); used += kFrameSamples) {
        if (frames_) frames_(pending_.data() + used, pendingStartMs_);
        lastHandedMs_ = pendingStartMs_;
        handedOn_ = true;
        pendingStartMs_ += kFrameMs;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
}

}  // namespace sound
