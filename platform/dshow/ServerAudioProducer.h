// The stream of a machine microphone's capture pin: on Run the sound server records its source at the connected PCM
// format (16-bit integer or 32-bit float, the pin's rate and channels); each packet of the allocator's buffer size is
// handed on once the server has delivered it, stamped with its place in the recording. A source the server removes
// ends the stream.
//
// Threads: as StreamProducer; recorded sound arrives on the sound server's thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dshow/StreamProducer.h"

namespace audio {
class PulseStream;
}

namespace dshow {

class ServerAudioProducer : public StreamProducer {
public:
    explicit ServerAudioProducer(std::string source);
    ~ServerAudioProducer() override;

    HRESULT Prepare(const AM_MEDIA_TYPE& type) override;
    void End() override;
    REFERENCE_TIME Begin(const AM_MEDIA_TYPE& type, long bufferBytes) override;
    void Produce(int64_t n, std::vector<std::span<const uint8_t>>& parts, bool& keyFrame) override;
    bool DevicePaced() const override { return true; }
    Arrival Await(REFERENCE_TIME* time) override;
    void Interrupt() override;

private:
    void OnRecorded(const uint8_t* data, size_t bytes);
    void OnEnded();

    const std::string source_;
    std::unique_ptr<audio::PulseStream> recording_;  // set by Prepare, gone with End

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<uint8_t> recorded_;
    bool woken_ = false;
    bool ended_ = false;
    uint32_t rate_ = 0;
    uint32_t blockAlign_ = 0;
    size_t packetBytes_ = 0;

    // The streaming thread's.
    std::vector<uint8_t> packet_;
    uint64_t framesDelivered_ = 0;
};

}  // namespace dshow
