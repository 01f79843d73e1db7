// The sound of the process's voice-meeting client: while it is in a meeting, the machine's default microphone (the
// default capture endpoint for communications, through the audio endpoint layer) is captured, encoded in Opus frames
// of 20 ms and sent to the meeting's other members (nothing while the microphone is muted); what the other members
// send is mixed and played on the machine's default sink at the speaker volume (100: as received). A member who
// leaves the meeting is no longer heard from that moment.
//
// Frames travel as droppable room messages (sound/SoundPacket.h's payload form), so a member who does not keep up
// loses whole frames and holds no one up.
//
// Threads: every method is safe from any thread. Starting and stopping the capture is serialised by one lock held
// around the capture thread's end; what the frame paths read is guarded by a leaf lock. OnVoice and MemberLeft take
// only the leaf and the mix's own (the router's lock may be held). The capture thread sends without any lock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "sound/MicCapture.h"
#include "sound/SpeakerMix.h"
#include "sound/VoiceCodec.h"

namespace ytx {

class YtxVoice {
public:
    using Send = std::function<void(const std::string& payload)>;

    explicit YtxVoice(Send send);
    ~YtxVoice();
    YtxVoice(const YtxVoice&) = delete;
    YtxVoice& operator=(const YtxVoice&) = delete;

    // In a meeting (the capture runs) or in none (nothing is captured or heard).
    void SetInMeeting(bool inMeeting);
    void SetMuted(bool muted);
    void SetSpeakerVolume(unsigned int volume);
    // A member's room message in a meeting; anything but a sound frame is left.
    void OnVoice(const std::string& member, const std::string& payload);
    void MemberLeft(const std::string& member);
    // Out of every meeting, volume and mute back to their start.
    void Reset();

    // For tests: whether the microphone is captured, the frames it gave (sent or not), and what was heard.
    bool Capturing() const;
    uint64_t CapturedFrames() const;
    sound::SpeakerMix::Figures Heard() const;

private:
    void OnFrame(const float* frame, uint64_t captureMs);

    const Send send_;
    sound::SpeakerMix mix_;
    std::mutex controlMutex_;
    sound::MicCapture capture_;
    mutable std::mutex stateMutex_;  // the leaf
    bool inMeeting_ = false;
    bool muted_ = false;
    uint32_t nextSeq_ = 0;
    uint64_t captured_ = 0;
    sound::VoiceEncoder encoder_;
};

}  // namespace ytx
