// One stream to or from the sound server: recording a source (or a sink's monitor, its loopback), or playing to a
// sink, in the sample format asked for (the server converts and resamples). A stream stays on its device: when the
// device goes away (unplugged, its module unloaded) or the server does, the stream ends and says so once.
//
// Threads: made, corked, written and destroyed on any thread (not the connection's own); the data and end callbacks
// run on the connection's thread and must not call back into the stream or its connection.
#pragma once

#include <pulse/stream.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/PulseConnection.h"

namespace audio {

enum class SampleType { kFloat32, kInt16, kInt32, kUInt8 };

struct StreamFormat {
    SampleType sample = SampleType::kFloat32;
    uint32_t rate = 48000;
    uint16_t channels = 2;
};

class PulseStream {
public:
    using DataFn = std::function<void(const uint8_t* data, size_t bytes)>;
    using EndFn = std::function<void()>;

    // A corked recording of the source `device`, handing on what it captures in pieces of about `pieceBytes`.
    static std::unique_ptr<PulseStream> Record(std::shared_ptr<PulseConnection> connection, const std::string& device,
                                               const StreamFormat& format, uint32_t pieceBytes, DataFn data,
                                               EndFn ended, std::string* error);
    // A corked playback to the sink `device` with a buffer of `bufferBytes`; `writable` runs when the server asks for
    // more (may be empty).
    static std::unique_ptr<PulseStream> Play(std::shared_ptr<PulseConnection> connection, const std::string& device,
                                             const StreamFormat& format, uint32_t bufferBytes, EndFn writable,
                                             EndFn ended, std::string* error);
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Corked: a recording captures nothing, a playback plays nothing (what was written waits).
    void Cork(bool cork);
    // Queues sound to play; false once the stream has ended.
    bool Write(const uint8_t* data, size_t bytes);
    bool Ended() const;

private:
    PulseStream(std::shared_ptr<PulseConnection> connection, DataFn data, EndFn writable, EndFn ended);
    bool Connect(bool record, const std::string& device, const StreamFormat& format, uint32_t bytes,
                 std::string* error);

    static void OnState(pa_stream* stream, void* self);
    static void OnRead(pa_stream* stream, size_t bytes, void* self);
    static void OnWrite(pa_stream* stream, size_t bytes, void* self);

    const std::shared_ptr<PulseConnection> connection_;
    const DataFn data_;
    const EndFn writable_;
    const EndFn ended_;
    pa_stream* stream_ = nullptr;

    mutable std::mutex mutex_;
    win::TimedCondition changed_;
    pa_stream_state_t state_ = PA_STREAM_UNCONNECTED;
    bool told_ = false;  // the end was told
};

}  // namespace audio
