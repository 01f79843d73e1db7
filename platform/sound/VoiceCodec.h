// Opus through Debian's libopus for the stand-ins' sound: one encoder per captured microphone, one decoder per
// received source, each frame 20 ms of mono sound at 48 kHz (sound/SoundPacket.h).
//
// Threads: an encoder or decoder belongs to one thread at a time (its owner guards it).
#pragma once

#include <memory>
#include <string>

struct OpusEncoder;
struct OpusDecoder;

namespace sound {

class VoiceEncoder {
public:
    static constexpr int kBitrate = 64000;

    VoiceEncoder();
    ~VoiceEncoder();
    VoiceEncoder(const VoiceEncoder&) = delete;
    VoiceEncoder& operator=(const VoiceEncoder&) = delete;

    bool Ok() const { return encoder_ != nullptr; }
    // One frame of kFrameSamples samples in [-1, 1]; the packet, empty when encoding failed.
    std::string Encode(const float* frame);

private:
    OpusEncoder* encoder_ = nullptr;
};

class VoiceDecoder {
public:
    VoiceDecoder();
    ~VoiceDecoder();
    VoiceDecoder(const VoiceDecoder&) = delete;
    VoiceDecoder& operator=(const VoiceDecoder&) = delete;

    bool Ok() const { return decoder_ != nullptr; }
    // Decodes one packet into kFrameSamples samples; false (and silence) for a packet that does not decode to one
    // frame.
    bool Decode(const std::string& packet, float* frame);
    // The frame of a packet that never came, guessed from what came before.
    void Conceal(float* frame);

private:
    OpusDecoder* decoder_ = nullptr;
};

}  // namespace sound
