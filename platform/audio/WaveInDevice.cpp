// An open waveIn device: buffers filled with a tone every 10 ms of the clock layer, or with what the sound server
// records.
#include "audio/WaveInDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "audio/AudioEndpoints.h"
#include "audio/SoundServer.h"

namespace audio {

namespace {
// Serves one recording device from one of two sources. Without a recording, Run wakes on a 10 ms
// grid and Fill writes a tone; with one, OnRecorded gathers the server's bytes and FillRecorded
// moves them into buffers. Both paths take buffers in the order Add queued them and hand them back
// as thread messages. mutex_ guards the queue, the flags and the gathered bytes, and is released
// around each Post.
constexpr uint64_t kPeriodMs = 10;
constexpr double kToneHz = 440.0;
constexpr double kAmplitude = 0.25;
}  // namespace

WaveInDevice::WaveInDevice(HWAVEIN handle, const WAVEFORMATEX& format, win::DWORD threadId)
    : handle_(handle), format_(format), threadId_(threadId), thread_([this] { Run(); }) {}

// Run needs mutex_ to see closing_, so the join must come after the locked block. After an earlier
// Close the thread is no longer joinable and the join is skipped.
WaveInDevice::~WaveInDevice() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.NotifyAll();
    if (thread_.joinable()) thread_.join();
    // recorded_ is declared after recording_ and so is destroyed before it. Without this reset the
    // stream would outlive the deque its callback appends to.
    recording_.reset();
}

MMRESULT WaveInDevice::Record(const std::string& source) {
    SampleType sample = SampleType::kInt16;
    switch (format_.wBitsPerSample) {
        case 8:
            sample = SampleType::kUInt8;
            break;
        case 16:
            sample = SampleType::kInt16;
            break;
        case 32:
            sample = SampleType::kInt32;
            break;
        default:
            return WAVERR_BADFORMAT;
    }
    // The block size must match the format exactly, as OnRecorded trims by it: 2 channels of 16
    // bits need 4.
    if (format_.nBlockAlign != format_.nChannels * format_.wBitsPerSample / 8 || format_.nSamplesPerSec == 0)
        return WAVERR_BADFORMAT;
    std::shared_ptr<PulseConnection> server = SoundServer::Connection();
    if (!server) return MMSYSERR_ERROR;
    const uint32_t block = format_.nBlockAlign;
    // About 10 ms of whole frames: 44100 Hz with 4-byte blocks gives 441 * 4 = 1764 bytes. The
    // minimum of one frame covers rates below 100 Hz.
    const uint32_t piece = std::max<uint32_t>(format_.nSamplesPerSec / 100, 1) * block;
    std::string error;
    std::unique_ptr<PulseStream> recording = PulseStream::Record(
        server, source, {sample, format_.nSamplesPerSec, format_.nChannels}, piece,
        [this](const uint8_t* data, size_t bytes) { OnRecorded(data, bytes); }, {}, &error);
    if (!recording) return MMSYSERR_ERROR;
    std::lock_guard<std::mutex> lock(mutex_);
    recording_ = std::move(recording);
    return MMSYSERR_NOERROR;
}

void WaveInDevice::OnRecorded(const uint8_t* data, size_t bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_ || closing_) return;
        // Without buffers to take it, sound beyond a second is lost, as a device overruns.
        const size_t limit = size_t{format_.nAvgBytesPerSec};
        recorded_.insert(recorded_.end(), data, data + bytes);
        if (recorded_.size() > limit) {
            // Rounded down to whole blocks so that the oldest sound goes without shifting the
            // channels: 1603 bytes over with 4-byte blocks drops 1600.
            const size_t excess = (recorded_.size() - limit) / format_.nBlockAlign * format_.nBlockAlign;
            recorded_.erase(recorded_.begin(), recorded_.begin() + static_cast<std::ptrdiff_t>(excess));
        }
    }
    changed_.NotifyAll();
}

// A buffer may take several arrivals to fill; dwBytesRecorded marks where the next copy goes on,
// and the buffer stays at the front of the queue until it is full.
void WaveInDevice::FillRecorded(std::unique_lock<std::mutex>& lock) {
    while (!queue_.empty() && !recorded_.empty()) {
        WAVEHDR* header = queue_.front();
        const size_t space = header->dwBufferLength - header->dwBytesRecorded;
        const size_t taken = std::min(space, recorded_.size());
        std::copy_n(recorded_.begin(), taken, header->lpData + header->dwBytesRecorded);
        recorded_.erase(recorded_.begin(), recorded_.begin() + static_cast<std::ptrdiff_t>(taken));
        header->dwBytesRecorded += static_cast<uint32_t>(taken);
        // Still short means recorded_ has been emptied, so there is nothing more to copy until the
        // next arrival.
        if (header->dwBytesRecorded < header->dwBufferLength) return;
        // Taken off the queue and marked done before the lock is released, so a Reset in that gap
        // cannot return the same buffer twice. The loop then tests both queues afresh.
        queue_.pop_front();
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        lock.unlock();
        Post(MM_WIM_DATA, header);
        lock.lock();
    }
}

// Keeps the caller's pointer, not a copy: the header and its data must stay valid until the buffer
// is returned.
MMRESULT WaveInDevice::Add(WAVEHDR* header) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        header->dwBytesRecorded = 0;
        queue_.push_back(header);
    }
    changed_.NotifyAll();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Start() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A repeated Start leaves the running grid alone; only a start from rest sets the first
        // period, one full period ahead.
        if (!started_) nextMs_ = win::NowMs() + kPeriodMs;
        started_ = true;
    }
    changed_.NotifyAll();
    // The recording is set before the device is handed out and kept until it closes: read without the lock, which
    // its sound arrives under (the server's lock comes first there).
    if (recording_) recording_->Cork(false);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Reset() {
    // Done before mutex_ is taken, because sound arrives with the server's lock held and then
    // takes mutex_.
    if (recording_) recording_->Cork(true);
    std::deque<WAVEHDR*> returned;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = false;
        recorded_.clear();
        // Swapped out so the messages can be posted without the lock. A partly filled buffer goes
        // back with the dwBytesRecorded it has reached.
        returned.swap(queue_);
        for (WAVEHDR* header : returned) header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    }
    changed_.NotifyAll();
    for (WAVEHDR* header : returned) Post(MM_WIM_DATA, header);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Refused with nothing changed, so the caller can Reset, which empties the queue, and
        // close again.
        if (!queue_.empty()) return WAVERR_STILLPLAYING;
        closing_ = true;
    }
    changed_.NotifyAll();
    if (thread_.joinable()) thread_.join();
    // Only after the join, as Run reads recording_.
    recording_.reset();
    return MMSYSERR_NOERROR;
}

bool WaveInDevice::Queued(const WAVEHDR* header) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const WAVEHDR* h : queue_)
        if (h == header) return true;
    return false;
}

void WaveInDevice::Post(win::UINT msg, WAVEHDR* header) const {
    win::PostThreadMessage(threadId_, msg, reinterpret_cast<win::WPARAM>(handle_),
                           reinterpret_cast<win::LPARAM>(header));
}

void WaveInDevice::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.Wait(lock, [this] { return closing_ || started_; });
        if (closing_) return;
        if (recording_) {
            // Also wakes when stopped; the outer loop then goes back to waiting for the next
            // start.
            changed_.Wait(lock, [this] { return closing_ || !started_ || (!queue_.empty() && !recorded_.empty()); });
            if (closing_) return;
            FillRecorded(lock);
            continue;
        }
        const uint64_t due = nextMs_;
        changed_.WaitUntil(lock, due, [this] { return closing_ || !started_; });
        if (closing_) return;
        if (!started_) continue;
        // Released while held up, so Add, Reset and Close do not block; both flags are therefore
        // tested again afterwards.
        lock.unlock();
        AudioEndpoints::WaitWhileHeld();
        lock.lock();
        if (closing_) return;
        if (!started_) continue;
        // The device records on its own clock, period after period: a thread that wakes late owes every period that
        // came due meanwhile, each into the next queued buffer, and the next period stays on the same grid. A period
        // that finds no buffer queued is lost, as on a real device that overruns.
        const uint64_t now = win::NowMs();
        // Due at 1000 and awake at 1034 owes 1 + 3 = 4 periods (1000 to 1030), and the next falls
        // at 1040.
        uint64_t owed = 1 + (now > due ? (now - due) / kPeriodMs : 0);
        nextMs_ = due + owed * kPeriodMs;
        for (; owed > 0 && !queue_.empty() && started_ && !closing_; --owed) {
            WAVEHDR* header = queue_.front();
            queue_.pop_front();
            Fill(header);
            header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            lock.unlock();
            Post(MM_WIM_DATA, header);
            lock.lock();
        }
    }
}

// Called with mutex_ held. phase_ carries over from buffer to buffer, so the tone runs on without
// a jump.
void WaveInDevice::Fill(WAVEHDR* header) {
    uint32_t bytes = header->dwBufferLength;
    // The smaller value wins, so a requested short length cannot exceed the buffer.
    if (std::optional<uint32_t> shortBytes = AudioEndpoints::TakeShortBuffer()) bytes = std::min(bytes, *shortBytes);
    const uint32_t block = format_.nBlockAlign > 0 ? format_.nBlockAlign : 1;
    const uint32_t channels = format_.nChannels > 0 ? format_.nChannels : 1;
    const double step = 2.0 * std::numbers::pi * kToneHz / (format_.nSamplesPerSec > 0 ? format_.nSamplesPerSec : 1);
    std::memset(header->lpData, 0, bytes);
    // Only 32-bit samples get the tone; other depths keep the zeros written above.
    if (format_.wBitsPerSample == 32) {
        for (uint32_t frame = 0; frame < bytes / block; ++frame) {
            const auto value = static_cast<int32_t>(std::sin(phase_) * kAmplitude * 2147483647.0);
            phase_ = std::fmod(phase_ + step, 2.0 * std::numbers::pi);
            // The second test keeps each write inside its frame when the format names more
            // channels than its block holds.
            for (uint32_t ch = 0; ch < channels && (ch + 1) * 4 <= block; ++ch)
                std::memcpy(header->lpData + size_t{frame} * block + ch * 4, &value, 4);
        }
    }
    header->dwBytesRecorded = bytes;
}

}  // namespace audio
