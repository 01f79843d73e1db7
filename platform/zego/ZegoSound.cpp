// The Zego client's microphone and played sound.
#include "zego/ZegoSound.h"

#include <algorithm>

#include "zego/ICloud.h"
#include "zego/ZegoDevices.h"

namespace zego {

// Keeps one published stream id and a set of heard stream ids, and makes the capture and the mix
// follow them. A captured frame enters OnFrame on the capture thread, is scaled, encoded and
// numbered under stateMutex_, and goes to the cloud after that lock is released. An incoming
// packet must pass the heard_ check in OnSound before it reaches the mix. Where both locks are
// needed, controlMutex_ is taken first and stateMutex_ inside it.
ZegoSound::ZegoSound(ZegoDevices& devices, ICloud& cloud, const StreamSink& publisher)
    : devices_(devices),
      cloud_(cloud),
      publisher_(publisher),
      capture_([this](const float* frame, uint64_t captureMs) { OnFrame(frame, captureMs); }, nullptr),
      scaled_(sound::kFrameSamples) {}

ZegoSound::~ZegoSound() { Reset(); }

void ZegoSound::SetPublished(const std::string& streamId) {
    std::lock_guard<std::mutex> control(controlMutex_);
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Setting the same id again ends here, so a running capture is left alone.
        if (published_ == streamId) return;
        published_ = streamId;
    }
    ApplyCaptureLocked();
}

void ZegoSound::SetPlayed(const std::string& streamId, bool heard) {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (heard) {
            heard_.insert(streamId);
            return;
        }
        heard_.erase(streamId);
    }
    mix_.Remove(streamId);
}

void ZegoSound::StopPlayed(const std::string& streamId) { SetPlayed(streamId, false); }

void ZegoSound::StopAllPlayed() {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        heard_.clear();
    }
    mix_.RemoveAll();
}

void ZegoSound::OnSound(const std::string& streamId, const sound::Packet& packet) {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (heard_.count(streamId) == 0) return;
    }
    mix_.Push(streamId, packet);
}

void ZegoSound::DevicesChanged() {
    {
        std::lock_guard<std::mutex> control(controlMutex_);
        ApplyCaptureLocked();
    }
    ApplySpeaker();
}

void ZegoSound::Reset() {
    {
        std::lock_guard<std::mutex> control(controlMutex_);
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            published_.clear();
        }
        // Stopped with stateMutex_ released, because a frame still in OnFrame needs that lock to
        // finish.
        capture_.Stop();
        capturedDevice_.clear();
    }
    StopAllPlayed();
    mix_.SetEndpoint({});
    mix_.SetGain(1.0f);
}

void ZegoSound::ApplyCaptureLocked() {
    bool wanted = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        wanted = !published_.empty();
    }
    wanted = wanted && devices_.MicEnabled();
    const std::string selected = devices_.Selected(DeviceKind::kMicrophone);
    if (!wanted) {
        capture_.Stop();
        return;
    }
    // A change of gain alone does not restart the capture; it falls through to the lines below.
    if (!capture_.Running() || selected != capturedDevice_) {
        capturedDevice_ = selected;
        capture_.Start(selected, audio::Role::Console);
    }
    // Looked up by the endpoint really captured, since the selection is empty for the default
    // device.
    const float gain = devices_.Gain(DeviceKind::kMicrophone, capture_.EndpointId());
    std::lock_guard<std::mutex> lock(stateMutex_);
    micGain_ = gain;
}

void ZegoSound::ApplySpeaker() {
    const std::string selected = devices_.Selected(DeviceKind::kSpeaker);
    mix_.SetEndpoint(selected);
    mix_.SetGain(devices_.SpeakerEnabled() ? devices_.Gain(DeviceKind::kSpeaker, selected) : 0.0f);
}

void ZegoSound::OnFrame(const float* frame, uint64_t captureMs) {
    sound::Packet packet;
    std::string streamId;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // A frame may arrive after the id was cleared; it is dropped without using up a sequence
        // number.
        if (published_.empty()) return;
        streamId = published_;
        // With a gain of 1.5 a sample of 0.8 becomes 1.2 and is clamped to 1.0.
        for (int i = 0; i < sound::kFrameSamples; ++i) scaled_[i] = std::clamp(frame[i] * micGain_, -1.0f, 1.0f);
        packet.opus = encoder_.Encode(scaled_.data());
        packet.seq = nextSeq_++;
        packet.captureMs = captureMs;
    }
    // Sent outside the lock: OnSound takes stateMutex_ under the cloud's lock, so the opposite
    // order here could deadlock.
    if (!packet.opus.empty()) cloud_.SendSound(publisher_, streamId, packet);
}

uint64_t ZegoSound::SoundDelayMs(const std::string& streamId) const { return mix_.DelayOf(streamId); }

bool ZegoSound::Capturing() const { return capture_.Running(); }

std::string ZegoSound::CapturedEndpoint() const { return capture_.EndpointId(); }

sound::SpeakerMix::Figures ZegoSound::Played() const { return mix_.Read(); }

}  // namespace zego
