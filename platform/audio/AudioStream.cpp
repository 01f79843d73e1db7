// The stream's pacing thread and packet queue.
#include "audio/AudioStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "audio/AudioClientTypes.h"
#include "audio/SoundServer.h"

namespace audio {

namespace {
// Packets of 10 ms come from one of two producers, chosen by whether serverSource_ is empty: Run
// on the stream's own thread, which generates them, or OnRecorded, which cuts them from delivered
// data. Both append to packets_ under mutex_ and set the event after unlocking. The reader borrows
// the front packet with GetBuffer and gives it back with ReleaseBuffer before the next one.
// queuedFrames_ counts the frames in packets_, including a borrowed packet, and bufferFrames_ caps
// it. position_ also counts lost packets, so a loss shows as a jump in device position.
constexpr uint64_t kPeriodMs = 10;
constexpr double kToneHz = 440.0;
constexpr double kAmplitude = 0.25;
constexpr uint64_t kHundredNsPerMs = 10'000;
}  // namespace

AudioStream::AudioStream(std::string endpointId, const MixFormat& mix, bool loopback, uint32_t bufferFrames,
                         std::string serverSource)
    : endpointId_(std::move(endpointId)),
      mix_(mix),
      loopback_(loopback),
      bufferFrames_(bufferFrames),
      serverSource_(std::move(serverSource)) {}

// A std::thread destroyed while joinable ends the process, so Stop must join it before the members
// go; on a stream not started it does nothing.
AudioStream::~AudioStream() { Stop(); }

// invalidated_ is a latch: nothing here clears it, so a stream that lost its endpoint keeps
// failing even if the endpoint comes back.
win::HRESULT AudioStream::Check() const {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (invalidated_) return AUDCLNT_E_DEVICE_INVALIDATED;
    }
    const std::optional<EndpointState> endpoint = AudioEndpoints::Find(endpointId_);
    if (!endpoint || !endpoint->present) return AUDCLNT_E_DEVICE_INVALIDATED;
    return win::S_OK;
}

void AudioStream::SetEvent(win::EventHandle event) {
    std::lock_guard<std::mutex> lock(mutex_);
    event_ = std::move(event);
}

bool AudioStream::HasEvent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return event_ != nullptr;
}

// Check runs before the lock is taken because it locks mutex_ itself, and std::mutex is not
// recursive. Queue, position and phase are not reset, so a restart continues from where Stop left
// them.
win::HRESULT AudioStream::Start() {
    if (win::HRESULT hr = Check(); win::FAILED(hr)) return hr;
    if (!serverSource_.empty()) return StartRecording();
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) return AUDCLNT_E_NOT_STOPPED;
    started_ = true;
    // Run begins by locking mutex_, so it cannot look at started_ before this method returns.
    thread_ = std::thread([this] { Run(); });
    return win::S_OK;
}

// The thread and the recording are moved out under the lock but ended outside it: Run and
// OnRecorded both need mutex_ to finish, so joining with it held would deadlock. Packets already
// queued stay readable.
win::HRESULT AudioStream::Stop() {
    std::thread thread;
    std::unique_ptr<PulseStream> recording;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) return win::S_FALSE;
        started_ = false;
        thread = std::move(thread_);
        recording = std::move(recording_);
    }
    changed_.NotifyAll();
    if (thread.joinable()) thread.join();
    recording.reset();  // no recorded data arrives after this
    return win::S_OK;
}

win::HRESULT AudioStream::StartRecording() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (started_) return AUDCLNT_E_NOT_STOPPED;
    }
    std::shared_ptr<PulseConnection> server = SoundServer::Connection();
    if (!server) return AUDCLNT_E_DEVICE_INVALIDATED;
    // A hundredth of a second: 44100 Hz gives 441 frames, 48000 Hz gives 480. The minimum of 1
    // keeps a rate below 100 from giving empty packets.
    const uint32_t packetFrames = std::max<uint32_t>(mix_.sampleRate / 100, 1);
    const StreamFormat format{SampleType::kFloat32, mix_.sampleRate, mix_.channels};
    std::string error;
    // The size is one packet in bytes, such as 480 * 2 * 4 = 3840 for 48 kHz stereo. The callbacks
    // hold a plain `this`, so the recording must end before this object does.
    std::unique_ptr<PulseStream> recording = PulseStream::Record(
        server, serverSource_, format, packetFrames * mix_.channels * sizeof(float),
        [this](const uint8_t* data, size_t bytes) { OnRecorded(data, bytes); }, [this] { OnRecordingEnded(); }, &error);
    if (!recording) return AUDCLNT_E_DEVICE_INVALIDATED;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set before uncorking, since OnRecorded discards whatever arrives while started_ is
        // false. Clearing recorded_ keeps the tail of an earlier run out of the first new packet.
        started_ = true;
        recorded_.clear();
    }
    recording->Cork(false);
    std::lock_guard<std::mutex> lock(mutex_);
    recording_ = std::move(recording);
    return win::S_OK;
}

// Deliveries need not match packet size: samples are appended to recorded_, whole packets are cut
// off and the rest waits for the next delivery. With 960 samples to a packet, 2500 samples give
// two packets and leave 580.
void AudioStream::OnRecorded(const uint8_t* data, size_t bytes) {
    const uint32_t channels = std::max<uint32_t>(mix_.channels, 1);
    const uint32_t packetFrames = std::max<uint32_t>(mix_.sampleRate / 100, 1);
    const size_t packetSamples = size_t{packetFrames} * channels;
    win::EventHandle event;
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) return;
        const size_t had = recorded_.size();
        recorded_.resize(had + bytes / sizeof(float));
        std::memcpy(recorded_.data() + had, data, (recorded_.size() - had) * sizeof(float));
        size_t used = 0;
        for (; recorded_.size() - used >= packetSamples; used += packetSamples) {
            Packet packet;
            packet.samples.assign(recorded_.begin() + static_cast<std::ptrdiff_t>(used),
                                  recorded_.begin() + static_cast<std::ptrdiff_t>(used + packetSamples));
            packet.frames = packetFrames;
            packet.devicePosition = position_;
            packet.qpcPosition = win::NowMs() * kHundredNsPerMs;
            position_ += packetFrames;
            // The position has already moved and the loop still advances `used`, so a lost
            // packet's samples are consumed too. With a buffer of 960 frames and two packets of
            // 480 queued, a third is dropped.
            if (queuedFrames_ + packetFrames > bufferFrames_) continue;  // an overrun: the packet is lost
            queuedFrames_ += packetFrames;
            packets_.push_back(std::move(packet));
            queued = true;
        }
        recorded_.erase(recorded_.begin(), recorded_.begin() + static_cast<std::ptrdiff_t>(used));
        event = event_;
    }
    // One signal covers all packets of this delivery, so a reader has to drain the queue on each
    // wake.
    if (queued && event) event->Set();
}

// started_ stays true, so Stop still has a recording to release.
void AudioStream::OnRecordingEnded() {
    win::EventHandle event;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        invalidated_ = true;
        event = event_;
    }
    if (event) event->Set();  // the reader wakes and finds the device gone
}

// Needs mutex_ held, as it advances phase_ and position_. When it returns false neither has moved,
// so a loopback of nothing leaves no gap in the positions.
bool AudioStream::MakePacket(Packet* packet) {
    Playing playing = Playing::Tone;
    if (loopback_) {
        const std::optional<EndpointState> endpoint = AudioEndpoints::Find(endpointId_);
        playing = endpoint ? endpoint->playing : Playing::Nothing;
    }
    if (playing == Playing::Nothing) return false;
    const uint32_t channels = std::max<uint32_t>(mix_.channels, 1);
    packet->frames = std::max<uint32_t>(mix_.sampleRate / 100, 1);
    packet->samples.assign(size_t{packet->frames} * channels, 0.0f);
    packet->flags = playing == Playing::Silence ? AUDCLNT_BUFFERFLAGS_SILENT : 0;
    const double step = 2.0 * std::numbers::pi * kToneHz / std::max<uint32_t>(mix_.sampleRate, 1);
    // Silence skips the loop, leaving zeros and an unchanged phase. phase_ carries over between
    // packets because 10 ms of 440 Hz is 4.4 cycles; restarting at zero would click at every
    // packet border.
    for (uint32_t frame = 0; frame < packet->frames && playing == Playing::Tone; ++frame) {
        const auto value = static_cast<float>(std::sin(phase_) * kAmplitude);
        phase_ = std::fmod(phase_ + step, 2.0 * std::numbers::pi);
        std::fill_n(packet->samples.begin() + size_t{frame} * channels, channels, value);
    }
    packet->devicePosition = position_;
    packet->qpcPosition = win::NowMs() * kHundredNsPerMs;
    position_ += packet->frames;
    return true;
}

void AudioStream::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    uint64_t due = win::NowMs() + kPeriodMs;
    for (;;) {
        changed_.WaitUntil(lock, due, [this] { return !started_; });
        if (!started_) return;
        lock.unlock();
        // Waits without the lock so that readers and Stop can proceed; started_ is tested again
        // afterwards because Stop may have run meanwhile.
        AudioEndpoints::WaitWhileHeld();
        lock.lock();
        if (!started_) return;
        // The device records on its own clock, period after period: a thread that wakes late owes every period that
        // came due meanwhile, and the next period stays on the same grid. Packets that do not fit the endpoint's
        // buffer are lost, as on a real device that overruns.
        const uint64_t now = win::NowMs();
        // With due at 1000 and now at 1035, owed is 1 + 35 / 10 = 4 (for 1000, 1010, 1020 and
        // 1030) and due becomes 1040.
        const uint64_t owed = 1 + (now > due ? (now - due) / kPeriodMs : 0);
        due += owed * kPeriodMs;
        lock.unlock();
        const std::optional<EndpointState> endpoint = AudioEndpoints::Find(endpointId_);
        lock.lock();
        win::EventHandle event = event_;
        if (!endpoint || !endpoint->present) {
            invalidated_ = true;
            lock.unlock();
            if (event) event->Set();  // the reader wakes and finds the device gone
            lock.lock();
            // The thread stays until Stop instead of looping, which keeps the event from being
            // signalled again.
            changed_.Wait(lock, [this] { return !started_; });
            return;
        }
        bool made = false;
        for (uint64_t period = 0; period < owed; ++period) {
            Packet packet;
            if (!MakePacket(&packet)) break;
            // Set before the room check, so a reader that has let the buffer fill up is still
            // signalled.
            made = true;
            // MakePacket has already counted this period, so only the later ones are added: with 4
            // owed and the second not fitting, 2 more packets' frames.
            if (queuedFrames_ + packet.frames > bufferFrames_) {
                // The endpoint's buffer is full: this period's sound and the rest owed are lost.
                position_ += (owed - period - 1) * packet.frames;
                break;
            }
            queuedFrames_ += packet.frames;
            packets_.push_back(std::move(packet));
        }
        if (!made) continue;
        lock.unlock();
        if (event) event->Set();
        lock.lock();
    }
}

// A packet out with the reader is still at the front, so its size is reported until it is
// released.
win::HRESULT AudioStream::NextPacketSize(uint32_t* frames) {
    if (frames == nullptr) return win::E_POINTER;
    if (win::HRESULT hr = Check(); win::FAILED(hr)) return hr;
    if (auto code = AudioEndpoints::Failure("GetNextPacketSize")) return static_cast<win::HRESULT>(*code);
    std::lock_guard<std::mutex> lock(mutex_);
    *frames = packets_.empty() ? 0 : packets_.front().frames;
    return win::S_OK;
}

// The pointer stays valid while the producer appends, because push_back on a deque does not move
// existing elements and only ReleaseBuffer removes the front.
win::HRESULT AudioStream::GetBuffer(uint8_t** data, uint32_t* frames, uint32_t* flags, uint64_t* devicePosition,
                                    uint64_t* qpcPosition) {
    if (data == nullptr || frames == nullptr || flags == nullptr) return win::E_POINTER;
    if (win::HRESULT hr = Check(); win::FAILED(hr)) return hr;
    if (auto code = AudioEndpoints::Failure("GetBuffer")) return static_cast<win::HRESULT>(*code);
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_) return AUDCLNT_E_OUT_OF_ORDER;
    // held_ stays false here, so an empty answer must not be followed by ReleaseBuffer, which
    // would return AUDCLNT_E_OUT_OF_ORDER.
    if (packets_.empty()) {
        *data = nullptr;
        *frames = 0;
        return AUDCLNT_S_BUFFER_EMPTY;
    }
    Packet& packet = packets_.front();
    held_ = true;
    *data = reinterpret_cast<uint8_t*>(packet.samples.data());
    *frames = packet.frames;
    *flags = packet.flags;
    if (devicePosition != nullptr) *devicePosition = packet.devicePosition;
    if (qpcPosition != nullptr) *qpcPosition = packet.qpcPosition;
    return win::S_OK;
}

// The count is only compared with zero: any other value removes the whole packet. There is no
// Check, so a buffer can be given back after the endpoint has gone.
win::HRESULT AudioStream::ReleaseBuffer(uint32_t frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!held_) return AUDCLNT_E_OUT_OF_ORDER;
    held_ = false;
    if (frames == 0) return win::S_OK;  // the packet stays for the next read
    queuedFrames_ -= packets_.front().frames;
    packets_.pop_front();
    return win::S_OK;
}

}  // namespace audio
