// Played streams and the deliveries a room packet yields for them.
#include "avcore/PlayTable.h"

#include <algorithm>
#include <cstring>

namespace avcore {

// Keeps one entry per played stream and turns each room packet into the deliveries the player
// gets. Start, Stop and SetVolume shape the entries; Receive reads them and also writes back the
// sender and the last frame size, so the order of packets matters. A stream without an entry
// yields nothing. Starting a stream that already plays leaves its render target and volume as they
// were.
bool PlayTable::Start(uint32_t stream, VKL::AVCORE::IRenderCallback* render) {
    return plays_.emplace(stream, Play{render, kFullVolume, 0, 0, {}}).second;
}

// The volume, publisher and last size go with the entry, so a later Start begins at full volume
// and its first frame with a nonzero size reports that size again.
bool PlayTable::Stop(uint32_t stream) { return plays_.erase(stream) != 0; }

bool PlayTable::Plays(uint32_t stream) const { return plays_.count(stream) != 0; }

bool PlayTable::SetVolume(uint32_t stream, int volume) {
    auto it = plays_.find(stream);
    if (it == plays_.end()) {
        return false;
    }
    // 150 is kept as 100 and -5 as 0, so the -1 from Volume can only mean that the stream does not
    // play.
    it->second.volume = std::clamp(volume, 0, kFullVolume);
    return true;
}

int PlayTable::Volume(uint32_t stream) const {
    auto it = plays_.find(stream);
    return it == plays_.end() ? -1 : it->second.volume;
}

std::vector<uint32_t> PlayTable::Streams() const {
    std::vector<uint32_t> out;
    for (const auto& [stream, play] : plays_) {
        out.push_back(stream);
    }
    return out;
}

void PlayTable::Clear() {
    plays_.clear();
    messageIds_.Clear();
}

std::vector<Delivery> PlayTable::Receive(const AvCorePacket& packet, const std::string& from, uint64_t nowMs) {
    std::vector<Delivery> out;
    if (packet.kind == AvCorePacket::Kind::kLiveMessage) {
        bool fromPublisher = false;
        uint32_t carrier = 0;  // the first played stream of the publisher that carries the message
        for (uint32_t stream : packet.streams) {
            auto it = plays_.find(stream);
            if (it == plays_.end()) {
                continue;
            }
            // The loop runs on after a carrier is found, so that every played stream the message
            // names gets a publisher if it had none.
            if (it->second.publisher.empty()) {
                it->second.publisher = from;
            }
            if (it->second.publisher == from && !fromPublisher) {
                fromPublisher = true;
                carrier = stream;
            }
        }
        // The sender is checked first: a message from another sender must not use up the id, or
        // the publisher's own message with that id would be dropped.
        if (fromPublisher && messageIds_.FirstSeen(packet.id, nowMs)) {
            Delivery message;
            message.kind = Delivery::Kind::kLiveMessage;
            message.stream = carrier;
            message.data = packet.data;
            out.push_back(std::move(message));
        }
        return out;
    }
    auto it = plays_.find(packet.stream);
    if (it == plays_.end()) {
        return out;
    }
    Play& play = it->second;
    play.publisher = from;
    Delivery delivery;
    delivery.stream = packet.stream;
    delivery.render = play.render;
    std::copy(std::begin(packet.values), std::end(packet.values), std::begin(delivery.values));
    if (packet.kind == AvCorePacket::Kind::kAudio) {
        delivery.kind = Delivery::Kind::kAudio;
        delivery.data = ScalePcm(packet.data, packet.values[2], play.volume);
        out.push_back(std::move(delivery));
        return out;
    }
    // The size change goes out ahead of its frame and is copied before the picture is attached, so
    // its data stays empty. A change of frame rate or bit rate alone reports nothing.
    if (packet.values[0] != play.width || packet.values[1] != play.height) {
        play.width = packet.values[0];
        play.height = packet.values[1];
        Delivery size = delivery;
        size.kind = Delivery::Kind::kSizeChanged;
        out.push_back(std::move(size));
    }
    delivery.kind = Delivery::Kind::kVideo;
    delivery.data = packet.data;
    out.push_back(std::move(delivery));
    return out;
}

std::string ScalePcm(const std::string& pcm, int bitsPerSample, int volume) {
    if (bitsPerSample != 16 || volume >= PlayTable::kFullVolume) {
        return pcm;
    }
    std::string out = pcm;
    // An odd last byte is left as it came.
    const size_t samples = out.size() / 2;
    for (size_t i = 0; i < samples; ++i) {
        int16_t sample = 0;
        std::memcpy(&sample, out.data() + 2 * i, 2);
        // The product is an int, so it cannot overflow at volumes from 0 to 99; division drops the
        // fraction, so -1001 at volume 50 gives -500.
        const int scaled = std::clamp(sample * volume / PlayTable::kFullVolume, -32768, 32767);
        sample = static_cast<int16_t>(scaled);
        std::memcpy(out.data() + 2 * i, &sample, 2);
    }
    return out;
}

}  // namespace avcore
