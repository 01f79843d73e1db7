// The sound of the process's Zego client: the microphone of the main channel's publish and the streams it plays.
//
// While the main channel publishes and the microphone is enabled, the microphone selected with SetAudioDevice (none
// selected: the default capture endpoint) is captured through the audio endpoint layer (sound/MicCapture.h), brought
// to the kept volume of a device of the test's list (0 while it is muted; the machine's own devices have the sound
// server's), encoded and sent into the stream through the cloud, 20 ms a frame. Selecting another microphone or
// disabling it takes effect at once. What the client plays with its sound active is mixed and played
// (sound/SpeakerMix.h) on the speaker selected (none selected: the machine's default sink) at that speaker's kept
// volume, and not at all while the speaker is disabled.
//
// Not provided: sound on the auxiliary channel (its audio source is kept as given), the local monitor of the
// microphone, echo cancellation, automatic gain (EnableAGC is recorded only).
//
// Threads: every method is safe from any thread. Two locks: one serialises the changes of the capture (held while it
// starts and stops, and so around the capture thread's end), the other guards what the frame paths read and is a leaf
// (never held around a call out). OnSound runs under the cloud's lock and takes only the leaf. The capture thread
// sends through the cloud without any lock of the client.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "sound/MicCapture.h"
#include "sound/SpeakerMix.h"
#include "sound/VoiceCodec.h"

namespace zego {

class ICloud;
class StreamSink;
class ZegoDevices;

class ZegoSound {
public:
    ZegoSound(ZegoDevices& devices, ICloud& cloud, const StreamSink& publisher);
    ~ZegoSound();
    ZegoSound(const ZegoSound&) = delete;
    ZegoSound& operator=(const ZegoSound&) = delete;

    // The stream the main channel publishes ("" when none, also while the SDK is stopped).
    void SetPublished(const std::string& streamId);
    // A played stream, heard or not (ActivateAudioPlayStream); one no longer played.
    void SetPlayed(const std::string& streamId, bool heard);
    void StopPlayed(const std::string& streamId);
    void StopAllPlayed();
    // A sound frame of a played stream (the cloud's lock held).
    void OnSound(const std::string& streamId, const sound::Packet& packet);
    // The microphones and speakers changed: capture and playback follow.
    void DevicesChanged();
    // Nothing published, nothing played.
    void Reset();
    // The delay of a played stream's sound from capture to the speaker; 0 while it is not heard.
    uint64_t SoundDelayMs(const std::string& streamId) const;

    // For tests: whether the microphone is captured now, and which endpoint; the mix's figures.
    bool Capturing() const;
    std::string CapturedEndpoint() const;
    sound::SpeakerMix::Figures Played() const;

private:
    // Starts, restarts or stops the capture to match what is published and selected (controlMutex_ held).
    void ApplyCaptureLocked();
    void ApplySpeaker();
    // The capture thread's frames.
    void OnFrame(const float* frame, uint64_t captureMs);

    ZegoDevices& devices_;
    ICloud& cloud_;
    const StreamSink& publisher_;
    sound::SpeakerMix mix_;

    std::mutex controlMutex_;
    sound::MicCapture capture_;
    std::string capturedDevice_;  // the selection the capture was started for ("" the default)

    mutable std::mutex stateMutex_;  // the leaf
    std::string published_;
    std::set<std::string> heard_;
    float micGain_ = 1.0f;
    uint32_t nextSeq_ = 0;
    sound::VoiceEncoder encoder_;  // the capture thread's (one capture at a time)
    std::vector<float> scaled_;
};

}  // namespace zego
