// Received sources mixed every 20 ms and played.
#include "sound/SpeakerMix.h"

#include <algorithm>

#include "sound/SpeakerOutput.h"

namespace sound {
namespace {

// Behind by more than this, the mix skips ahead instead of catching up (a stalled machine).
constexpr uint64_t kMaxLateMs = 200;
constexpr uint64_t kReopenMs = 1000;

}  // namespace

SpeakerMix::SpeakerMix() : mix_(kFrameSamples), frame_(kFrameSamples) {}

// The thread handle is moved out under the lock but joined after it is released, because Run needs
// mutex_ to wake and finish. With stop_ set, a later Push returns before it could start another
// thread.
SpeakerMix::~SpeakerMix() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        sources_.clear();
        thread = std::move(thread_);
    }
    wake_.NotifyAll();
    if (thread.joinable()) thread.join();
}

void SpeakerMix::SetEndpoint(const std::string& endpointId) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (endpointId == endpointId_) return;
    endpointId_ = endpointId;
    // Run compares this counter with the one it last opened for, and so reopens on its next turn.
    ++endpointChange_;
}

void SpeakerMix::SetGain(float gain) {
    std::lock_guard<std::mutex> lock(mutex_);
    gain_ = std::max(gain, 0.0f);
}

void SpeakerMix::Push(const std::string& source, Packet packet) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;
    // The first packet of an unknown source creates its queue and decoder. A source dropped by
    // Remove or for idleness starts afresh the same way.
    std::unique_ptr<Source>& entry = sources_[source];
    if (!entry) entry = std::make_unique<Source>();
    entry->lastPushMs = win::NowMs();
    entry->queue.Push(std::move(packet));
    if (!running_) StartThreadLocked();
}

void SpeakerMix::Remove(const std::string& source) {
    std::lock_guard<std::mutex> lock(mutex_);
    sources_.erase(source);
}

void SpeakerMix::RemoveAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    sources_.clear();
}

uint64_t SpeakerMix::DelayOf(const std::string& source) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sources_.find(source);
    return it == sources_.end() ? 0 : it->second->delayMs;
}

SpeakerMix::Figures SpeakerMix::Read() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Figures figures = figures_;
    figures.sources.clear();
    for (const auto& [name, source] : sources_) figures.sources.push_back(name);
    return figures;
}

void SpeakerMix::StartThreadLocked() {
    // Joining with mutex_ held cannot deadlock: Run clears running_ under the lock and never takes
    // it again, it only closes its output.
    if (thread_.joinable()) thread_.join();  // it has ended: running_ was cleared as its last act
    running_ = true;
    thread_ = std::thread([this] { Run(); });
}

// The caller holds mutex_. Each call takes one frame from every source, and `captureMs` ends as
// the latest capture time among those that played.
bool SpeakerMix::MixLocked(uint64_t nowMs, uint64_t* captureMs) {
    std::fill(mix_.begin(), mix_.end(), 0.0f);
    bool any = false;
    for (auto it = sources_.begin(); it != sources_.end();) {
        Source& source = *it->second;
        if (source.queue.Next(source.decoder, frame_.data())) {
            any = true;
            *captureMs = std::max(*captureMs, source.queue.LastCaptureMs());
            const uint64_t captured = source.queue.LastCaptureMs();
            source.delayMs = (nowMs > captured ? nowMs - captured : 0) + SpeakerOutput::kBufferMs;
            for (int i = 0; i < kFrameSamples; ++i) mix_[i] += frame_[i];
        }
        // A source goes, with its decoder state, only when its queue is empty and no packet has
        // come for kIdleMs, so a short gap keeps it.
        const bool idle = source.queue.Queued() == 0 && nowMs >= source.lastPushMs + kIdleMs;
        it = idle ? sources_.erase(it) : std::next(it);
    }
    // Clamped after summing: two sources at 0.8 with a gain of 1 make 1.6, which becomes 1.
    for (float& sample : mix_) sample = std::clamp(sample * gain_, -1.0f, 1.0f);
    return any;
}

void SpeakerMix::Run() {
    std::unique_ptr<SpeakerOutput> output;
    uint64_t openedChange = 0;
    uint64_t nextOpenMs = 0;
    std::string endpointId;
    std::vector<float> frame(kFrameSamples);
    std::unique_lock<std::mutex> lock(mutex_);
    uint64_t due = win::NowMs();
    for (;;) {
        wake_.WaitUntil(lock, due, [this] { return stop_; });
        const uint64_t now = win::NowMs();
        // This test and the clearing of running_ after the loop happen under one hold of the lock,
        // so a Push either adds its source in time to be seen here or finds running_ false and
        // starts a new thread.
        if (stop_ || sources_.empty()) break;
        // With due at 1000, a turn at 1150 sets 1020, so the next turns follow without waiting
        // until caught up; a turn at 1250 is over 200 late and sets 1270.
        due = now > due + kMaxLateMs ? now + kFrameMs : due + kFrameMs;
        uint64_t captureMs = 0;
        const bool any = MixLocked(now, &captureMs);
        std::copy(mix_.begin(), mix_.end(), frame.begin());
        const bool reopen = !output ? now >= nextOpenMs : openedChange != endpointChange_;
        // Taken together with the id under the lock: a SetEndpoint during the opening below leaves
        // openedChange behind, and the next turn opens again.
        const uint64_t change = endpointChange_;
        endpointId = endpointId_;
        // Opening and writing go on without the lock, so Push and the readers need not wait for
        // the device.
        lock.unlock();
        if (reopen) {
            output.reset();
            output = SpeakerOutput::Open(endpointId);
            openedChange = change;
            nextOpenMs = now + kReopenMs;
        }
        bool written = false;
        if (output) {
            written = output->Write(frame.data());
            if (!written) output.reset();  // the endpoint went away: opened again later
        }
        lock.lock();
        if (written && any) {
            ++figures_.mixedFrames;
            figures_.lastCaptureMs = captureMs;
            figures_.lastWrittenMs = now;
            // Measured from the newest source in the mix and without the output's buffer, which
            // delayMs of a source does include.
            figures_.delayMsSum += now > captureMs ? now - captureMs : 0;
        }
        figures_.endpointId = output ? output->EndpointId() : std::string();
    }
    running_ = false;
    figures_.endpointId.clear();
    lock.unlock();
    output.reset();
}

}  // namespace sound
