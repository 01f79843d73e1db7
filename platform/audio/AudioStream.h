// One initialised shared-mode stream of an audio client: the packets its device side produces every 10 ms of the
// clock layer while started, the event it signals, and the capture service's view of them.
//
// Behaviour relied on: a capture endpoint's stream carries a tone; a loopback stream carries what the render endpoint
// plays, and neither packets nor events come while it plays nothing. Packets beyond the buffer's length are lost (an
// overrun), never the one being read. Once the endpoint is unplugged every call answers
// AUDCLNT_E_DEVICE_INVALIDATED, and a started stream signals its event once so an event-driven reader finds out.
//
// Threads: every method is safe from any thread; the pacing thread is the stream's own and ends with Stop.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioEndpoints.h"
#include "win/Clock.h"
#include "win/Event.h"
#include "win/HResult.h"

namespace audio {

class AudioStream {
public:
    AudioStream(std::string endpointId, const MixFormat& mix, bool loopback, uint32_t bufferFrames);
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // AUDCLNT_E_DEVICE_INVALIDATED once the endpoint is gone, else S_OK.
    win::HRESULT Check() const;
    void SetEvent(win::EventHandle event);
    bool HasEvent() const;
    win::HRESULT Start();
    win::HRESULT Stop();

    win::HRESULT NextPacketSize(uint32_t* frames);
    win::HRESULT GetBuffer(uint8_t** data, uint32_t* frames, uint32_t* flags, uint64_t* devicePosition,
                           uint64_t* qpcPosition);
    win::HRESULT ReleaseBuffer(uint32_t frames);

private:
    struct Packet {
        std::vector<float> samples;
        uint32_t frames = 0;
        uint32_t flags = 0;
        uint64_t devicePosition = 0;
        uint64_t qpcPosition = 0;  // 100-ns units
    };

    void Run();
    // Makes the packet of one period; false when the period carries none (a loopback of nothing).
    bool MakePacket(Packet* packet);

    const std::string endpointId_;
    const MixFormat mix_;
    const bool loopback_;
    const uint32_t bufferFrames_;
    mutable std::mutex mutex_;
    win::TimedCondition changed_;
    win::EventHandle event_;
    std::deque<Packet> packets_;
    uint32_t queuedFrames_ = 0;
    bool held_ = false;  // the front packet is out with the reader
    bool started_ = false;
    bool invalidated_ = false;
    uint64_t position_ = 0;
    double phase_ = 0;
    std::thread thread_;
};

}  // namespace audio
