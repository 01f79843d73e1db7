// The tests' capture client.
#include "EndpointCapture.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "audio/DeviceEnumerator.h"
#include "audio/WideText.h"

namespace audio_test {

// Open walks the chain from enumerator to started client, each step running only if the one before
// succeeded, so the first failing code is the answer. Read then polls that client, without events,
// and needs a successful Open. The mix format fetched here is also what Read uses to step over the
// channels.
win::HRESULT EndpointCapture::Open(const std::string& id, bool loopback) {
    std::shared_ptr<audio::DeviceEnumerator> enumerator;
    std::shared_ptr<audio::MMDevice> device;
    win::HRESULT hr = audio::DeviceEnumerator::Create(&enumerator);
    if (win::SUCCEEDED(hr)) hr = enumerator->GetDevice(audio::WidenText(id), &device);
    if (win::SUCCEEDED(hr)) hr = device->Activate(&client_);
    if (win::SUCCEEDED(hr)) hr = client_->GetMixFormat(&mix_);
    if (win::SUCCEEDED(hr)) {
        const uint32_t flags = loopback ? audio::AUDCLNT_STREAMFLAGS_LOOPBACK : 0;
        hr = client_->Initialize(audio::AUDCLNT_SHAREMODE_SHARED, flags, 10'000'000, 0, &mix_.Format);
    }
    if (win::SUCCEEDED(hr)) hr = client_->GetCaptureClient(&capture_);
    if (win::SUCCEEDED(hr)) hr = client_->Start();
    return hr;
}

std::vector<float> EndpointCapture::Read(size_t frames, bool afterSilence, win::HRESULT* error) {
    std::vector<float> samples;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (samples.size() < frames && std::chrono::steady_clock::now() < deadline) {
        uint32_t size = 0;
        win::HRESULT hr = capture_->GetNextPacketSize(&size);
        if (win::SUCCEEDED(hr) && size == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        uint8_t* data = nullptr;
        uint32_t got = 0;
        uint32_t flags = 0;
        // A failure of the size query skips this call and leaves through the same error path
        // below.
        if (win::SUCCEEDED(hr)) hr = capture_->GetBuffer(&data, &got, &flags, nullptr, nullptr);
        if (win::FAILED(hr)) {
            if (error != nullptr) *error = hr;
            break;
        }
        const auto* values = reinterpret_cast<const float*>(data);
        for (uint32_t frame = 0; frame < got; ++frame) {
            const float value = values[size_t{frame} * mix_.Format.nChannels];
            // Only leading quiet is dropped: once a sample is stored, later values near zero, such
            // as a sine's zero crossings, are kept.
            if (afterSilence && samples.empty() && std::fabs(value) < 0.01f) continue;
            samples.push_back(value);
        }
        capture_->ReleaseBuffer(got);
    }
    // Packets are taken whole, so the last one can overshoot the count.
    if (samples.size() > frames) samples.resize(frames);
    return samples;
}

}  // namespace audio_test
