// The streams one party of the core library's hub plays, and what a packet from its room yields for it: frames of a
// played stream (with a size change on the first frame of a new size), PCM scaled by the play volume, and live
// messages of a played stream's publisher once per id in 60 s.
//
// A played stream's publisher is the sender of the first packet that names it; a later frame or PCM block from
// another sender makes that sender the publisher (a stream changes hands), while a live message is handed on only
// from the publisher of a stream it names, never from another sender that claims the stream.
//
// Threads: not thread-safe; the owning party guards it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "avcore/AvCorePacket.h"
#include "hub/RecentIds.h"

namespace VKL::AVCORE {
class IRenderCallback;
}

namespace avcore {

// One thing a packet hands to the player.
struct Delivery {
    enum class Kind { kSizeChanged, kVideo, kAudio, kLiveMessage };
    Kind kind = Kind::kVideo;
    uint32_t stream = 0;  // the played stream; for a live message the first played stream of its publisher
    VKL::AVCORE::IRenderCallback* render = nullptr;  // the play's render target (video, audio)
    int32_t values[4] = {};  // size change, video: width, height, fps, bits per second; audio: rate, channels, bits
    std::string data;        // I420, scaled PCM or the live message
};

class PlayTable {
public:
    static constexpr uint64_t kLiveMessageWindowMs = 60'000;
    static constexpr int kFullVolume = 100;

    PlayTable() : messageIds_(kLiveMessageWindowMs) {}

    // False when the stream already plays.
    bool Start(uint32_t stream, VKL::AVCORE::IRenderCallback* render);
    bool Stop(uint32_t stream);
    bool Plays(uint32_t stream) const;
    bool SetVolume(uint32_t stream, int volume);
    // The play volume, or -1 when the stream does not play.
    int Volume(uint32_t stream) const;
    std::vector<uint32_t> Streams() const;
    // Ends every play and forgets the ids of messages handed on.
    void Clear();

    // What the packet `from` sent yields, in delivery order; `nowMs` is the clock layer's time.
    std::vector<Delivery> Receive(const AvCorePacket& packet, const std::string& from, uint64_t nowMs);

private:
    struct Play {
        VKL::AVCORE::IRenderCallback* render = nullptr;
        int volume = kFullVolume;
        int32_t width = 0;  // of the last frame received
        int32_t height = 0;
        std::string publisher;  // the sender the stream is heard from; empty before its first packet
    };

    std::map<uint32_t, Play> plays_;
    hub::RecentIds messageIds_;
};

// 16-bit PCM scaled by volume / 100 (clamped); other sample sizes and full volume are handed on unchanged.
std::string ScalePcm(const std::string& pcm, int bitsPerSample, int volume);

}  // namespace avcore
