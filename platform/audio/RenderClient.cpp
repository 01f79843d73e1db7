// The render service's buffer.
#include "audio/RenderClient.h"

#include <algorithm>

#include "audio/AudioClientTypes.h"
#include "audio/AudioEndpoints.h"
#include "audio/PulseStream.h"

namespace audio {

// Runs a get, fill, release cycle over one buffer, allocated here and reused for every cycle.
// GetBuffer notes how many frames were asked for; ReleaseBuffer accepts at most that many, plays
// them when there is a playback stream and reports them to the endpoint table. The two are called
// in turn.
RenderClient::RenderClient(std::string endpointId, uint32_t bufferFrames, uint32_t blockAlign,
                           std::shared_ptr<PulseStream> playback)
    : endpointId_(std::move(endpointId)),
      bufferFrames_(bufferFrames),
      blockAlign_(blockAlign),
      playback_(std::move(playback)),
      buffer_(size_t{bufferFrames} * blockAlign) {}

win::HRESULT RenderClient::GetBuffer(uint32_t frames, uint8_t** data) {
    if (data == nullptr) return win::E_POINTER;
    const std::optional<EndpointState> endpoint = AudioEndpoints::Find(endpointId_);
    if (!endpoint || !endpoint->present) return AUDCLNT_E_DEVICE_INVALIDATED;
    if (frames > bufferFrames_) return AUDCLNT_E_BUFFER_TOO_LARGE;
    requested_ = frames;
    *data = buffer_.data();
    return win::S_OK;
}

win::HRESULT RenderClient::ReleaseBuffer(uint32_t frames, uint32_t flags) {
    // After a request for 480 frames, releasing 481 fails and leaves the request standing; once a
    // release is accepted, only 0 frames pass until the next GetBuffer.
    if (frames > requested_) return win::E_INVALIDARG;
    requested_ = 0;
    if (playback_ && frames > 0) {
        const size_t bytes = size_t{frames} * blockAlign_;
        if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0) std::fill_n(buffer_.begin(), bytes, uint8_t{0});
        playback_->Write(buffer_.data(), bytes);
    }
    AudioEndpoints::RenderReleased(endpointId_, frames);
    return win::S_OK;
}

}  // namespace audio
