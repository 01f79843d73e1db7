// An open waveIn device: buffers filled with a tone every 10 ms of the clock layer.
#include "audio/WaveInDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "audio/AudioEndpoints.h"

namespace audio {

namespace {
constexpr uint64_t kPeriodMs = 10;
constexpr double kToneHz = 440.0;
constexpr double kAmplitude = 0.25;
}  // namespace

WaveInDevice::WaveInDevice(HWAVEIN handle, const WAVEFORMATEX& format, win::DWORD threadId)
    : handle_(handle), format_(format), threadId_(threadId), thread_([this] { Run(); }) {}

WaveInDevice::~WaveInDevice() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.NotifyAll();
    if (thread_.joinable()) thread_.join();
}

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
        if (!started_) nextMs_ = win::NowMs() + kPeriodMs;
        started_ = true;
    }
    changed_.NotifyAll();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Reset() {
    std::deque<WAVEHDR*> returned;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = false;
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
        if (!queue_.empty()) return WAVERR_STILLPLAYING;
        closing_ = true;
    }
    changed_.NotifyAll();
    if (thread_.joinable()) thread_.join();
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
        const uint64_t due = nextMs_;
        changed_.WaitUntil(lock, due, [this] { return closing_ || !started_; });
        if (closing_) return;
        if (!started_) continue;
        // Periods the thread was too late for are lost, as a real device overruns: it never races to catch up.
        nextMs_ = std::max(due, win::NowMs()) + kPeriodMs;
        if (queue_.empty()) continue;  // an overrun: the period's audio is lost
        WAVEHDR* header = queue_.front();
        queue_.pop_front();
        Fill(header);
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        lock.unlock();
        Post(MM_WIM_DATA, header);
        lock.lock();
    }
}

void WaveInDevice::Fill(WAVEHDR* header) {
    uint32_t bytes = header->dwBufferLength;
    if (std::optional<uint32_t> shortBytes = AudioEndpoints::TakeShortBuffer()) bytes = std::min(bytes, *shortBytes);
    const uint32_t block = format_.nBlockAlign > 0 ? format_.nBlockAlign : 1;
    const uint32_t channels = format_.nChannels > 0 ? format_.nChannels : 1;
    const double step = 2.0 * std::numbers::pi * kToneHz / (format_.nSamplesPerSec > 0 ? format_.nSamplesPerSec : 1);
    std::memset(header->lpData, 0, bytes);
    if (format_.wBitsPerSample == 32) {
        for (uint32_t frame = 0; frame < bytes / block; ++frame) {
            const auto value = static_cast<int32_t>(std::sin(phase_) * kAmplitude * 2147483647.0);
            phase_ = std::fmod(phase_ + step, 2.0 * std::numbers::pi);
            for (uint32_t ch = 0; ch < channels && (ch + 1) * 4 <= block; ++ch)
                std::memcpy(header->lpData + size_t{frame} * block + ch * 4, &value, 4);
        }
    }
    header->dwBytesRecorded = bytes;
}

}  // namespace audio
