// Opus frames of 20 ms.
#include "sound/VoiceCodec.h"

#include <opus/opus.h>

#include <algorithm>

#include "sound/SoundPacket.h"

namespace sound {

// Wraps one libopus encoder or decoder for mono frames of kFrameSamples samples. A constructor
// that fails leaves a null pointer instead of throwing, and the later calls check for it: Encode
// returns an empty packet, while Decode and Conceal write silence. Both codecs carry state from
// frame to frame, so each stream needs its own object and its frames in order.
VoiceEncoder::VoiceEncoder() {
    int error = OPUS_OK;
    encoder_ = opus_encoder_create(kRate, 1, OPUS_APPLICATION_AUDIO, &error);
    if (error != OPUS_OK) {
        encoder_ = nullptr;
        return;
    }
    opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(kBitrate));
}

VoiceEncoder::~VoiceEncoder() {
    if (encoder_ != nullptr) opus_encoder_destroy(encoder_);
}

std::string VoiceEncoder::Encode(const float* frame) {
    if (encoder_ == nullptr) return {};
    unsigned char packet[kMaxPacketBytes];
    const opus_int32 bytes =
        opus_encode_float(encoder_, frame, kFrameSamples, packet, static_cast<opus_int32>(sizeof packet));
    if (bytes <= 0) return {};
    return std::string(reinterpret_cast<const char*>(packet), static_cast<size_t>(bytes));
}

VoiceDecoder::VoiceDecoder() {
    int error = OPUS_OK;
    decoder_ = opus_decoder_create(kRate, 1, &error);
    if (error != OPUS_OK) decoder_ = nullptr;
}

VoiceDecoder::~VoiceDecoder() {
    if (decoder_ != nullptr) opus_decoder_destroy(decoder_);
}

bool VoiceDecoder::Decode(const std::string& packet, float* frame) {
    if (decoder_ == nullptr || packet.empty() || packet.size() > kMaxPacketBytes) {
        std::fill_n(frame, kFrameSamples, 0.0f);
        return false;
    }
    const int samples = opus_decode_float(decoder_, reinterpret_cast<const unsigned char*>(packet.data()),
                                          static_cast<opus_int32>(packet.size()), frame, kFrameSamples, 0);
    // A valid packet can still hold another duration: one of 10 ms at 48 kHz yields 480 samples.
    // The whole frame is then silenced, so the caller never plays a partly filled buffer.
    if (samples != kFrameSamples) {
        std::fill_n(frame, kFrameSamples, 0.0f);
        return false;
    }
    return true;
}

void VoiceDecoder::Conceal(float* frame) {
    // A null packet of length 0 asks libopus for loss concealment, and the frame size tells it how
    // much sound to make up.
    if (decoder_ == nullptr || opus_decode_float(decoder_, nullptr, 0, frame, kFrameSamples, 0) != kFrameSamples) {
        std::fill_n(frame, kFrameSamples, 0.0f);
    }
}

}  // namespace sound
