// One initialised shared-mode stream of an audio client: the packets its device side produces while started, the
// event it signals, and the capture service's view of them.
//
// Behaviour relied on: a synthetic capture endpoint's stream carries a tone, one packet every 10 ms of the clock
// layer; a synthetic loopback stream carries what the render endpoint plays, and neither packets nor events come
// while it plays nothing. A machine endpoint's stream records its sound-server source (a render endpoint's loopback:
// the sink's monitor) in the mix format, cut into packets of 10 ms as the server delivers. Packets beyond the
// buffer's length are lost (an overrun), never the one being read. Once the endpoint is unplugged (or removed from
// the server) every call answers AUDCLNT_E_DEVICE_INVALIDATED, and a started stream signals its event once so an
// event-driven reader finds out.
//
// Threads: every method is safe from any thread; the pacing thread (synthetic) is the stream's own and ends with
// Stop, and a machine stream's packets arrive on the sound server's thread until Stop.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioEndpoints.h"
#include "audio/PulseStream.h"
#include "win/Clock.h"
#include "win/Event.h"
#include "win/HResult.h"

namespace audio {

class AudioStream {
public:
    // `serverSource`: the sound-server source a machine endpoint's stream records (empty: a synthetic stream).
    AudioStream(std::string endpointId, const MixFormat& mix, bool loopback, uint32_t bufferFrames,
                std::string serverSource = {});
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
    win::HRESULT StartRecording();
    // The sound server's thread: what it recorded, and the end of the recording.
    void OnRecorded(const uint8_t* data, size_t bytes);
    void OnRecordingEnded();

    const std::string endpointId_;
    const MixFormat mix_;
    const bool loopback_;
    const uint32_t bufferFrames_;
    const std::string serverSource_;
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
    std::unique_ptr<PulseStream> recording_;
    std::vector<float> recorded_;  // samples of a packet not yet whole
};

}  // namespace audio
