// A started shared-mode capture client on an endpoint (a render endpoint's loopback when asked), and the first
// channel of what it records, for the tests of the machine's endpoints.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/AudioClient.h"
#include "audio/CaptureClient.h"

namespace audio_test {

class EndpointCapture {
public:
    // Activates, initialises (mix format, 1 s buffer) and starts the client.
    win::HRESULT Open(const std::string& id, bool loopback);
    // The first channel of `frames` frames (real time, at most 10 s); with `afterSilence`, those that follow the first
    // sound. Fewer on an error, whose code goes to `error`.
    std::vector<float> Read(size_t frames, bool afterSilence = true, win::HRESULT* error = nullptr);

    const audio::WAVEFORMATEX& Format() const { return mix_.Format; }
    audio::AudioClient& Client() const { return *client_; }

private:
    std::shared_ptr<audio::AudioClient> client_;
    std::shared_ptr<audio::CaptureClient> capture_;
    audio::WAVEFORMATEXTENSIBLE mix_{};
};

}  // namespace audio_test
