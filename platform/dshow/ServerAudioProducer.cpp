// Sound of a machine microphone.
#include "dshow/ServerAudioProducer.h"

#include <algorithm>

#include "audio/PulseStream.h"
#include "audio/SoundServer.h"
#include "dshow/Guids.h"
#include "dshow/PixelFormat.h"

namespace dshow {

// Turns the sound server's pushed recording into packets that a streaming thread pulls. Prepare
// checks the format and opens the recording, Begin fixes the packet size and uncorks it, then each
// Await moves one packet from the shared queue into packet_, which Produce exposes without
// copying. OnRecorded and OnEnded feed the queue and flags under the mutex and signal the
// condition variable. Prepare must come before Begin, which answers 0 when there is no recording.
ServerAudioProducer::ServerAudioProducer(std::string source) : source_(std::move(source)) {}

// The recording's callbacks use the mutex and the queue, which as later members would be destroyed
// before it; End drops it first.
ServerAudioProducer::~ServerAudioProducer() { End(); }

HRESULT ServerAudioProducer::Prepare(const AM_MEDIA_TYPE& type) {
    End();
    const WAVEFORMATEX* wave = WaveFormatOfType(type);
    const bool isFloat = type.subtype == MEDIASUBTYPE_IEEE_FLOAT;
    if (wave == nullptr || wave->nChannels == 0 || wave->nSamplesPerSec == 0 ||
        wave->wBitsPerSample != (isFloat ? 32 : 16) ||
        wave->nBlockAlign != wave->nChannels * wave->wBitsPerSample / 8) {
        return VFW_E_INVALIDMEDIATYPE;
    }
    std::shared_ptr<audio::PulseConnection> server = audio::SoundServer::Connection();
    if (!server) return VFW_E_NOT_FOUND;
    const audio::StreamFormat format{isFloat ? audio::SampleType::kFloat32 : audio::SampleType::kInt16,
                                     wave->nSamplesPerSec, wave->nChannels};
    {
        // Reset before recording starts, since callbacks may fill the queue as soon as the stream
        // exists.
        std::lock_guard lock(mutex_);
        recorded_.clear();
        woken_ = false;
        ended_ = false;
        rate_ = wave->nSamplesPerSec;
        blockAlign_ = wave->nBlockAlign;
    }
    std::string error;
    // The size passed is 10 ms of whole frames: at 48000 Hz with 4-byte frames, 480 * 4 = 1920
    // bytes.
    recording_ = audio::PulseStream::Record(
        server, source_, format, std::max<uint32_t>(wave->nSamplesPerSec / 100, 1) * wave->nBlockAlign,
        [this](const uint8_t* data, size_t bytes) { OnRecorded(data, bytes); }, [this] { OnEnded(); }, &error);
    return recording_ ? S_OK : VFW_E_NOT_FOUND;
}

void ServerAudioProducer::End() { recording_.reset(); }

REFERENCE_TIME ServerAudioProducer::Begin(const AM_MEDIA_TYPE&, long bufferBytes) {
    if (!recording_ || blockAlign_ == 0) return 0;
    const size_t frames = static_cast<size_t>(bufferBytes) / blockAlign_;
    if (frames == 0) return 0;
    packet_.assign(frames * blockAlign_, 0);
    framesDelivered_ = 0;
    {
        std::lock_guard lock(mutex_);
        packetBytes_ = packet_.size();
    }
    recording_->Cork(false);
    // The length of one packet in 100 ns units: 480 frames at 48000 Hz give 100,000, which is 10
    // ms.
    return static_cast<REFERENCE_TIME>(frames) * kUnitsPerSecond / rate_;
}

StreamProducer::Arrival ServerAudioProducer::Await(REFERENCE_TIME* time) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return woken_ || ended_ || recorded_.size() >= packetBytes_; });
    if (woken_) {
        woken_ = false;
        return Arrival::kWoken;
    }
    // Full packets left in the queue are still handed out after the source ended; only a remainder
    // too short for a packet reports the loss.
    if (recorded_.size() < packet_.size()) return Arrival::kLost;
    std::copy_n(recorded_.begin(), packet_.size(), packet_.begin());
    recorded_.erase(recorded_.begin(), recorded_.begin() + static_cast<std::ptrdiff_t>(packet_.size()));
    *time = static_cast<REFERENCE_TIME>(framesDelivered_ * kUnitsPerSecond / rate_);
    framesDelivered_ += packet_.size() / blockAlign_;
    return Arrival::kUnit;
}

void ServerAudioProducer::Produce(int64_t, std::vector<std::span<const uint8_t>>& parts, bool& keyFrame) {
    parts.assign(1, std::span<const uint8_t>(packet_));
    keyFrame = true;
}

void ServerAudioProducer::Interrupt() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

void ServerAudioProducer::OnRecorded(const uint8_t* data, size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        recorded_.insert(recorded_.end(), data, data + bytes);
        // A reader that falls behind by more than a second loses the oldest sound, as a device overruns.
        const size_t limit = size_t{rate_} * blockAlign_;
        if (recorded_.size() > limit + packetBytes_) {
            // Rounded down to whole frames so the channels stay aligned: with 4-byte frames, an
            // excess of 10 bytes drops 8.
            const size_t excess = (recorded_.size() - limit - packetBytes_) / blockAlign_ * blockAlign_;
            recorded_.erase(recorded_.begin(), recorded_.begin() + static_cast<std::ptrdiff_t>(excess));
        }
    }
    changed_.notify_all();
}

void ServerAudioProducer::OnEnded() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

}  // namespace dshow
