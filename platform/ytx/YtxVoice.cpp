// The voice-meeting client's microphone and the members it hears.
#include "ytx/YtxVoice.h"

#include <optional>

#include "sound/SoundPacket.h"

namespace ytx {
namespace {
// Sound runs two ways here. A captured frame reaches OnFrame, which encodes and numbers it under
// the state lock and sends it after the lock is released. A member's payload is decoded in OnVoice
// and pushed into the mix. The meeting flag gates both ways, and SetInMeeting changes it before it
// starts or stops the capture under the control lock.
constexpr float kUnityVolume = 100.0f;
}

YtxVoice::YtxVoice(Send send)
    : send_(std::move(send)),
      capture_([this](const float* frame, uint64_t captureMs) { OnFrame(frame, captureMs); }, nullptr) {}

YtxVoice::~YtxVoice() { Reset(); }

void YtxVoice::SetInMeeting(bool inMeeting) {
    std::lock_guard<std::mutex> control(controlMutex_);
    {
        // Released before the capture is stopped: OnFrame takes this lock, so waiting for the
        // capture thread's end while holding it could deadlock.
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (inMeeting_ == inMeeting) return;
        inMeeting_ = inMeeting;
    }
    if (!inMeeting) {
        capture_.Stop();
        mix_.RemoveAll();
        return;
    }
    capture_.Start({}, audio::Role::Communications);
}

void YtxVoice::SetMuted(bool muted) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    muted_ = muted;
}

void YtxVoice::SetSpeakerVolume(unsigned int volume) { mix_.SetGain(static_cast<float>(volume) / kUnityVolume); }

void YtxVoice::OnVoice(const std::string& member, const std::string& payload) {
    std::optional<sound::Packet> packet = sound::DecodePayload(payload);
    if (!packet) return;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (!inMeeting_) return;
    }
    mix_.Push(member, std::move(*packet));
}

void YtxVoice::MemberLeft(const std::string& member) { mix_.Remove(member); }

void YtxVoice::Reset() {
    SetInMeeting(false);
    SetMuted(false);
    mix_.SetGain(1.0f);
}

bool YtxVoice::Capturing() const { return capture_.Running(); }

uint64_t YtxVoice::CapturedFrames() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return captured_;
}

sound::SpeakerMix::Figures YtxVoice::Heard() const { return mix_.Read(); }

void YtxVoice::OnFrame(const float* frame, uint64_t captureMs) {
    sound::Packet packet;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        ++captured_;
        // The frame is already counted, so CapturedFrames grows while muted. A muted frame takes
        // no sequence number, so muting leaves no gap in seq.
        if (!inMeeting_ || muted_) return;
        packet.opus = encoder_.Encode(frame);
        packet.seq = nextSeq_++;
        packet.captureMs = captureMs;
    }
    if (!packet.opus.empty()) send_(sound::EncodePayload(packet));
}

}  // namespace ytx
