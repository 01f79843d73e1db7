// The capture service over a stream.
#include "audio/CaptureClient.h"

#include "audio/AudioStream.h"

namespace audio {

// Forwards each call unchanged to the shared AudioStream, which keeps the queue and the
// borrowed-packet state; holding the shared_ptr keeps the stream, and so the memory GetBuffer
// hands out, alive.
CaptureClient::CaptureClient(std::shared_ptr<AudioStream> stream) : stream_(std::move(stream)) {}

win::HRESULT CaptureClient::GetNextPacketSize(uint32_t* frames) const { return stream_->NextPacketSize(frames); }

win::HRESULT CaptureClient::GetBuffer(uint8_t** data, uint32_t* frames, uint32_t* flags, uint64_t* devicePosition,
                                      uint64_t* qpcPosition) const {
    return stream_->GetBuffer(data, frames, flags, devicePosition, qpcPosition);
}

win::HRESULT CaptureClient::ReleaseBuffer(uint32_t frames) const { return stream_->ReleaseBuffer(frames); }

}  // namespace audio
