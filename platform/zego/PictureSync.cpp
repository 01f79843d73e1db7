// Played pictures held back to their sound.
#include "zego/PictureSync.h"

#include <algorithm>

namespace zego {

PictureSync::PictureSync(Hand hand) : hand_(std::move(hand)) {}

PictureSync::~PictureSync() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        held_.clear();
        thread = std::move(thread_);
    }
    wake_.NotifyAll();
    if (thread.joinable()) thread.join();
}

void PictureSync::Add(const std::string& streamId, std::shared_ptr<const I420Frame> frame, uint64_t soundDelayMs) {
    const uint64_t now = win::NowMs();
    const uint64_t heardMs = frame->timestampMs + soundDelayMs;
    uint64_t due = soundDelayMs == 0 ? now : std::min(std::max(heardMs, now), now + kMaxHoldMs);
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;
    // One queue in due order keeps each stream's frames in order: a frame is never due before one that came earlier.
    if (!held_.empty()) due = std::max(due, held_.back().dueMs);
    held_.push_back({streamId, std::move(frame), due});
    if (!running_) {
        if (thread_.joinable()) thread_.join();  // it has ended: running_ was cleared as its last act
        running_ = true;
        thread_ = std::thread([this] { Run(); });
    }
    wake_.NotifyAll();
}

void PictureSync::Clear(const std::string& streamId) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.erase(std::remove_if(held_.begin(), held_.end(),
                               [&](const Held& h) { return streamId.empty() || h.streamId == streamId; }),
                held_.end());
}

void PictureSync::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_ && !held_.empty()) {
        const uint64_t due = held_.front().dueMs;
        wake_.WaitUntil(lock, due, [&] { return stop_ || held_.empty() || held_.front().dueMs != due; });
        if (stop_ || held_.empty() || win::NowMs() < held_.front().dueMs) continue;
        Held next = std::move(held_.front());
        held_.pop_front();
        lock.unlock();
        hand_(next.streamId, next.frame);
        lock.lock();
    }
    running_ = false;
}

}  // namespace zego
