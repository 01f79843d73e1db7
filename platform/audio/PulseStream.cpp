// Recording and playback streams on the sound server.
#include "audio/PulseStream.h"

#include <pulse/error.h>

#include <vector>

namespace audio {

namespace {

// Opens one recording or playback stream on a shared PulseConnection and passes the library's
// callbacks on to the owner's functions. Record and Play both go through Connect, which makes the
// stream corked under the main loop's lock, then waits without that lock until OnState reports how
// it went; Cork(false) starts the sound. The owner's functions run on the loop's thread with its
// lock held, while mutex_ guards only state_ and told_. The stream shares ownership of the
// connection, so the loop outlives it.
constexpr char kRecordName[] = "vklive capture";
constexpr char kPlayName[] = "vklive playback";
constexpr char kBadFormat[] = "the sound format is not valid";
constexpr char kNoAnswer[] = "the sound server did not answer in time";

pa_sample_format_t ServerFormat(SampleType type) {
    switch (type) {
        case SampleType::kFloat32:
            return PA_SAMPLE_FLOAT32LE;
        case SampleType::kInt16:
            return PA_SAMPLE_S16LE;
        case SampleType::kInt32:
            return PA_SAMPLE_S32LE;
        case SampleType::kUInt8:
            return PA_SAMPLE_U8;
    }
    // Reached by a value outside the four cases; the validity check in Connect then reports
    // kBadFormat.
    return PA_SAMPLE_INVALID;
}

}  // namespace

PulseStream::PulseStream(std::shared_ptr<PulseConnection> connection, DataFn data, EndFn writable, EndFn ended)
    : connection_(std::move(connection)),
      data_(std::move(data)),
      writable_(std::move(writable)),
      ended_(std::move(ended)) {}

PulseStream::~PulseStream() {
    // Null when Connect failed before making the stream, so there is nothing to undo.
    if (stream_ == nullptr) return;
    PulseConnection::Lock lock(*connection_);
    // With the loop's lock held no callback is running, and once they are off the disconnect
    // cannot reach ended_ or a half-destroyed object.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
}

std::unique_ptr<PulseStream> PulseStream::Record(std::shared_ptr<PulseConnection> connection, const std::string& device,
                                                 const StreamFormat& format, uint32_t pieceBytes, DataFn data,
                                                 EndFn ended, std::string* error) {
    std::unique_ptr<PulseStream> stream(new PulseStream(std::move(connection), std::move(data), {}, std::move(ended)));
    if (!stream->Connect(true, device, format, pieceBytes, error)) return nullptr;
    return stream;
}

std::unique_ptr<PulseStream> PulseStream::Play(std::shared_ptr<PulseConnection> connection, const std::string& device,
                                               const StreamFormat& format, uint32_t bufferBytes, EndFn writable,
                                               EndFn ended, std::string* error) {
    std::unique_ptr<PulseStream> stream(
        new PulseStream(std::move(connection), {}, std::move(writable), std::move(ended)));
    if (!stream->Connect(false, device, format, bufferBytes, error)) return nullptr;
    return stream;
}

bool PulseStream::Connect(bool record, const std::string& device, const StreamFormat& format, uint32_t bytes,
                          std::string* error) {
    pa_sample_spec spec;
    spec.format = ServerFormat(format.sample);
    spec.rate = format.rate;
    spec.channels = static_cast<uint8_t>(format.channels);
    pa_channel_map map;
    // The count is also tested before narrowing: a cast to uint8_t turns 258 into 2, which would
    // pass as a valid specification.
    if (pa_sample_spec_valid(&spec) == 0 || format.channels > PA_CHANNELS_MAX ||
        pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT) == nullptr) {
        *error = kBadFormat;
        return false;
    }
    pa_buffer_attr attributes;
    // The value -1 leaves a choice to the server. `bytes` goes to the one field that matters for
    // the direction: tlength for playback, fragsize for recording.
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = record ? static_cast<uint32_t>(-1) : bytes;
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = record ? bytes : static_cast<uint32_t>(-1);
    // A stream stays on its device: when the device goes, the stream ends instead of moving to another one.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    {
        PulseConnection::Lock lock(*connection_);
        stream_ = pa_stream_new(connection_->Context(), record ? kRecordName : kPlayName, &spec, &map);
        if (stream_ == nullptr) {
            *error = pa_strerror(pa_context_errno(connection_->Context()));
            return false;
        }
        pa_stream_set_state_callback(stream_, &PulseStream::OnState, this);
        // The comma operator sets the direction's callback first and yields the connect call's
        // result, so no early data or request is missed.
        const int result =
            record ? (pa_stream_set_read_callback(stream_, &PulseStream::OnRead, this),
                      pa_stream_connect_record(stream_, device.c_str(), &attributes, flags))
                   : (pa_stream_set_write_callback(stream_, &PulseStream::OnWrite, this),
                      pa_stream_connect_playback(stream_, device.c_str(), &attributes, flags, nullptr, nullptr));
        if (result < 0) {
            *error = pa_strerror(pa_context_errno(connection_->Context()));
            return false;
        }
    }
    // The loop's lock was released with the block above; OnState runs under it, so waiting while
    // holding it would only run out the limit.
    std::unique_lock<std::mutex> lock(mutex_);
    const bool settled = changed_.WaitFor(lock, connection_->LimitMs(), [this] {
        return state_ == PA_STREAM_READY || state_ == PA_STREAM_FAILED || state_ == PA_STREAM_TERMINATED;
    });
    if (settled && state_ == PA_STREAM_READY) return true;
    // Released before the loop's lock is taken below: OnState locks mutex_ while holding the
    // loop's lock, and the opposite order here could deadlock.
    lock.unlock();
    if (!settled) {
        *error = kNoAnswer;
        return false;
    }
    PulseConnection::Lock loop(*connection_);
    *error = pa_strerror(pa_context_errno(connection_->Context()));
    return false;
}

void PulseStream::OnState(pa_stream* stream, void* self) {
    auto* owner = static_cast<PulseStream*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    bool tell = false;
    {
        std::lock_guard<std::mutex> lock(owner->mutex_);
        const bool wasReady = owner->state_ == PA_STREAM_READY;
        owner->state_ = state;
        // The end is told once, and only for a stream that had been ready; a failed start is
        // reported through Connect's result.
        if (wasReady && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && !owner->told_) {
            owner->told_ = true;
            tell = true;
        }
    }
    owner->changed_.NotifyAll();
    // Called after mutex_ is released, so ended_ may ask Ended().
    if (tell && owner->ended_) owner->ended_();
}

void PulseStream::OnRead(pa_stream* stream, size_t, void* self) {
    auto* owner = static_cast<PulseStream*>(self);
    std::vector<uint8_t> silence;
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        // Zero bytes means the buffer is empty, so there is no piece to drop.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
        if (data == nullptr) {
            // A hole in the recording: silence of its length.
            silence.assign(bytes, 0);
            data = silence.data();
        }
        // The piece is valid only until the drop below, so data_ must copy what it wants to keep.
        if (owner->data_) owner->data_(static_cast<const uint8_t*>(data), bytes);
        pa_stream_drop(stream);
    }
}

void PulseStream::OnWrite(pa_stream*, size_t, void* self) {
    auto* owner = static_cast<PulseStream*>(self);
    // The loop's lock must not be taken on the loop's own thread, so writable_ has to leave Cork
    // and Write to another thread.
    if (owner->writable_) owner->writable_();
}

void PulseStream::Cork(bool cork) {
    PulseConnection::Lock lock(*connection_);
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    // Nobody waits for the answer: the call returns once the request is queued.
    if (pa_operation* operation = pa_stream_cork(stream_, cork ? 1 : 0, nullptr, nullptr)) {
        pa_operation_unref(operation);
    }
}

bool PulseStream::Write(const uint8_t* data, size_t bytes) {
    PulseConnection::Lock lock(*connection_);
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
    // Without a free function the library copies the data, so the caller may reuse its buffer at
    // once. Offset 0 with PA_SEEK_RELATIVE appends after the last write.
    return pa_stream_write(stream_, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0;
}

bool PulseStream::Ended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Also true in the states before READY, but Record and Play hand out a stream only after it
    // got there.
    return state_ != PA_STREAM_READY;
}

}  // namespace audio
